/*
 * Carries debug lines to a named receiver over a local socket, as frames with a fixed header and
 * two length-prefixed parts. The sender queues lines under a lock, and a worker thread, started by
 * the first accepted line, connects, reads the greeting that settles the text form, and writes the
 * frames. The receiver greets each connection, collects its bytes in a reader of its own and hands
 * complete frames to the handlers. Delivery is best effort: a full queue, a stalled peer or a
 * shutdown loses lines rather than holding up the caller for long.
 */
#include "win/debug_channel.h"

#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "win/local_socket.h"
#include "win/runtime_names.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char FrameMagic[4] = {'B', 'V', 'X', 'D'};
constexpr char GreetingMagic[4] = {'B', 'V', 'X', 'R'};
// Magic in bytes 0-3, kind in 4, data form in 5, zeros in 6-7, sender handle in 8-15, caption size
// in 16-19 and data size in 20-23. Numbers are little-endian; the caption and then the data follow
// the header.
constexpr int FrameHeaderSize = 24;
constexpr int GreetingSize = 8;

using Clock = std::chrono::steady_clock;

QByteArray Greeting(bool acceptWide)
{
    QByteArray g(GreetingMagic, 4);
    g.append(char(acceptWide ? 1 : 0));
    g.append(3, '\0');
    return g;
}

// A non-blocking connection to a receiver socket of our own user, or -1.
int ConnectTo(const QByteArray &path)
{
    return bvxwin::ConnectLocalSocket(path);
}

// Runs on the worker thread too, where an escaping exception would end the program through
// std::terminate, so a failure to form the path becomes an empty path.
QByteArray PathOf(const QString &receiverName)
{
    try {
        return DbgChannelPath(receiverName);
    } catch (const Exception &) {
        return QByteArray();
    }
}

// A wait's end: its own deadline, or earlier when the sender is being shut down.
struct TWaitLimit
{
    Clock::time_point deadline;
    // Null when there is no shutdown to watch for, as in DbgActivateReceiver. Otherwise it is read
    // again for every slice, so a stop set in the middle of a wait takes effect.
    const std::atomic<Clock::rep> *stopAt = nullptr;

    // Milliseconds to wait now: at most a short slice, so that a stop is seen soon.
    int SliceMs() const
    {
        auto end = deadline;
        if (stopAt)
            end = std::min(end, Clock::time_point(Clock::duration(stopAt->load())));
        // With 1000 ms left this gives 50, with 20 ms it gives 20, and once the end has passed 0,
        // which the callers take as time out. The cast truncates, so less than one millisecond
        // also counts as 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return left > 0 ? int(std::min<long long>(left, 50)) : 0;
    }
};

TWaitLimit WaitFor(int msecs, const std::atomic<Clock::rep> *stopAt = nullptr)
{
    return {Clock::now() + std::chrono::milliseconds(msecs), stopAt};
}

// Writes all of data in time; False when the peer is gone or does not take it.
bool WriteAll(int fd, const QByteArray &data, const TWaitLimit &limit)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that could kill
        // the process. MSG_DONTWAIT makes a full socket return at once, so the waiting is done by
        // poll under the limit.
        const ssize_t n = send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            // The limit is consulted when the socket is full, so a peer that keeps taking data is
            // not cut off in the middle of a frame.
            const int wait = limit.SliceMs();
            if (wait == 0)
                return false;
            const int rc = poll(&p, 1, wait);
            if (rc < 0 && errno != EINTR)
                return false;
            if (rc > 0 && (p.revents & (POLLERR | POLLHUP)))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Reads the receiver's answer to "UTF-16?"; a receiver that does not answer gets 8-bit text.
bool ReadAcceptsWide(int fd, const TWaitLimit &limit)
{
    char buf[GreetingSize];
    int have = 0;
    while (have < GreetingSize) {
        pollfd p{fd, POLLIN, 0};
        const int wait = limit.SliceMs();
        if (wait == 0)
            return false;
        const int rc = poll(&p, 1, wait);
        if (rc < 0 && errno != EINTR)
            return false;
        if (rc <= 0)
            continue;
        const ssize_t n = recv(fd, buf + have, size_t(GreetingSize - have), MSG_DONTWAIT);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return false;
        }
        have += int(n);
    }
    // False covers a timeout, a hang-up, a wrong magic and a plain refusal alike; the worker keeps
    // the connection in each case and sends 8-bit text.
    return memcmp(buf, GreetingMagic, 4) == 0 && buf[4] != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Frames

QString TDbgFrame::Text() const
{
    if (DataForm != 0) {
        const auto *chars = reinterpret_cast<const char16_t *>(Data.constData());
        const qsizetype count = Data.size() / 2;
        QString text;
        text.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            char16_t c;
            // The byte array promises no alignment for char16_t, hence the copy instead of a
            // direct read. An odd last byte is left out by the division above: 5 bytes give 2
            // characters.
            memcpy(&c, chars + i, 2);
            c = qFromLittleEndian(c);
            if (c == 0)
                break;
            text += QChar(c);
        }
        return text;
    }
    const qsizetype zero = Data.indexOf('\0');
    return FromAnsi(zero < 0 ? Data : Data.left(zero));
}

QByteArray DbgLineData(const QString &text, bool wide)
{
    if (!wide) {
        QByteArray bytes = ToAnsi(text);
        bytes.append('\0');
        return bytes;
    }
    // Zero-filled with room for one more character, which leaves the terminator in place: "ab"
    // becomes the six bytes 61 00 62 00 00 00.
    QByteArray bytes((text.size() + 1) * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<char16_t>(text.at(i).unicode(), bytes.data() + 2 * i);
    return bytes;
}

QByteArray DbgEncodeFrame(const TDbgFrame &frame)
{
    QByteArray caption = frame.SenderCaption.toUtf8();
    // The limit is the reader's own; a longer caption would make it reject the frame and drop the
    // connection.
    if (caption.size() > qsizetype(TDbgFrameReader::MaxCaptionBytes))
        caption.truncate(TDbgFrameReader::MaxCaptionBytes);
    QByteArray out(FrameHeaderSize, '\0');
    char *h = out.data();
    memcpy(h, FrameMagic, 4);
    h[4] = char(frame.Kind);
    h[5] = char(frame.DataForm != 0 ? 1 : 0);
    qToLittleEndian<quint64>(frame.SenderHandle, h + 8);
    qToLittleEndian<quint32>(quint32(caption.size()), h + 16);
    qToLittleEndian<quint32>(quint32(frame.Data.size()), h + 20);
    out += caption;
    out += frame.Data;
    return out;
}

TDbgFrameReader::TResult TDbgFrameReader::Next(TDbgFrame &frame)
{
    // Four bytes are enough to see a wrong magic, so a foreign peer is turned away without waiting
    // for a full header; with fewer there is nothing to judge yet.
    if (m_buffer.size() < FrameHeaderSize)
        return m_buffer.size() >= 4 && memcmp(m_buffer.constData(), FrameMagic, 4) != 0 ? Bad : NeedMore;
    const char *h = m_buffer.constData();
    if (memcmp(h, FrameMagic, 4) != 0)
        return Bad;
    const auto kind = quint8(h[4]);
    if (kind != quint8(TDbgFrameKind::Line) && kind != quint8(TDbgFrameKind::Activate))
        return Bad;
    const quint32 captionSize = qFromLittleEndian<quint32>(h + 16);
    const quint32 dataSize = qFromLittleEndian<quint32>(h + 20);
    // Checked before waiting for the body, so that a huge announced size does not keep the buffer
    // growing. A caption of 3 and data of 6 bytes make a total of 33.
    if (captionSize > MaxCaptionBytes || dataSize > MaxDataBytes)
        return Bad;
    const qsizetype total = FrameHeaderSize + qsizetype(captionSize) + qsizetype(dataSize);
    if (m_buffer.size() < total)
        return NeedMore;
    frame.Kind = TDbgFrameKind(kind);
    frame.DataForm = quint8(h[5]) != 0 ? 1 : 0;
    frame.SenderHandle = qFromLittleEndian<quint64>(h + 8);
    frame.SenderCaption = QString::fromUtf8(h + FrameHeaderSize, captionSize);
    frame.Data = m_buffer.mid(FrameHeaderSize + captionSize, dataSize);
    // Comes last because h points into the buffer and the caption and data are copied out of it
    // first. Bytes of a following frame stay for the next call.
    m_buffer.remove(0, total);
    return HaveFrame;
}

QByteArray DbgChannelPath(const QString &receiverName)
{
    return bvxwin::RuntimePath("dbg", receiverName);
}

bool DbgPeerAllowed(bool credentialsKnown, uid_t peerUid, uid_t ownUid)
{
    return bvxwin::LocalPeerAllowed(credentialsKnown, peerUid, ownUid);
}

bool DbgPeerIsSameUser(int socketFd)
{
    return bvxwin::LocalPeerIsSameUser(socketFd);
}

// ---------------------------------------------------------------------------------------------
// Sender

struct TDbgChannelSender::TImpl
{
    // Handle and caption are stored with each line, so a later SetSender does not relabel lines
    // already waiting.
    struct TItem
    {
        QString text;
        quint64 handle;
        QString caption;
    };

    QString name;
    // Guards the queue, its character count, busy, stopping, and the sender's handle and caption.
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<TItem> queue;
    qsizetype queuedChars = 0;
    bool busy = false; // the thread holds items taken off the queue
    bool stopping = false;
    // When a shutdown gives up on the receiver (the clock's ticks; far away while running).
    std::atomic<Clock::rep> stopAt{Clock::time_point::max().time_since_epoch().count()};
    std::thread worker;
    quint64 handle = quint64(getpid());
    QString caption;

    // Whether the thread holds a live connection, and the last probe of the socket.
    std::atomic<bool> connected{false};
    // Separate from lock because it is held while a probe connects. The two are not held together
    // anywhere: Send finishes its probe before it takes lock, and the worker calls ForgetProbe
    // with lock released.
    std::mutex probeLock;
    Clock::time_point probeValidUntil{};
    bool probeResult = false;

    static constexpr auto ProbeValidFor = std::chrono::milliseconds(500);
    // The receiver answers from its event loop, which may be busy showing lines for a moment.
    static constexpr int GreetingTimeoutMs = 2000;
    static constexpr int WriteTimeoutMs = 1000;
    static constexpr int ShutdownFlushMs = 300;

    void ForgetProbe()
    {
        std::lock_guard g(probeLock);
        probeValidUntil = Clock::time_point{};
    }

    void Run()
    {
        int fd = -1;
        bool wide = false;
        std::unique_lock lk(lock);
        for (;;) {
            wake.wait(lk, [&] { return stopping || !queue.empty(); });
            // An empty queue after the wait means stopping, so lines still queued at shutdown get
            // a try before the thread ends.
            if (queue.empty())
                break;
            std::deque<TItem> batch;
            batch.swap(queue);
            queuedChars = 0;
            // Set before the lock is released; otherwise WaitIdle would see an empty queue and
            // report idle while the batch is still unsent.
            busy = true;
            lk.unlock();

            // The receiver sends nothing after its answer: anything readable is its hang-up.
            if (fd >= 0) {
                pollfd p{fd, POLLIN | POLLRDHUP, 0};
                if (poll(&p, 1, 0) != 0) {
                    close(fd);
                    fd = -1;
                    connected = false;
                }
            }
            // The form is asked for once per connection; a receiver started anew is a new one.
            if (fd < 0) {
                fd = ConnectTo(PathOf(name));
                if (fd >= 0) {
                    wide = ReadAcceptsWide(fd, WaitFor(GreetingTimeoutMs, &stopAt));
                    connected = true;
                } else {
                    ForgetProbe();
                }
            }
            if (fd >= 0) {
                for (const TItem &item : batch) {
                    TDbgFrame frame;
                    frame.DataForm = wide ? 1 : 0;
                    frame.SenderHandle = item.handle;
                    frame.SenderCaption = item.caption;
                    frame.Data = DbgLineData(item.text, wide);
                    // Each frame gets a fresh 1000 ms, cut short by stopAt.
                    if (!WriteAll(fd, DbgEncodeFrame(frame), WaitFor(WriteTimeoutMs, &stopAt))) {
                        // Gone, hung or full: the rest of the batch is dropped, and a part of a
                        // frame may be out, so this connection cannot be used again.
                        close(fd);
                        fd = -1;
                        connected = false;
                        ForgetProbe();
                        break;
                    }
                }
            }
            lk.lock();
            busy = false;
            idle.notify_all();
            // Past the shutdown's time the remaining lines are discarded, and the empty queue ends
            // the loop at the next wait.
            if (stopping && Clock::now().time_since_epoch().count() >= stopAt) {
                queue.clear();
                queuedChars = 0;
            }
        }
        lk.unlock();
        if (fd >= 0)
            close(fd);
        connected = false;
        idle.notify_all();
    }
};

TDbgChannelSender::TDbgChannelSender(const QString &receiverName) : d(std::make_unique<TImpl>())
{
    d->name = receiverName;
}

TDbgChannelSender::~TDbgChannelSender()
{
    {
        std::lock_guard g(d->lock);
        d->stopping = true;
        // The worker's waits run in slices of at most 50 ms and read stopAt again, so even one
        // inside the 2000 ms greeting wait gives up about 300 ms from here.
        d->stopAt = (Clock::now() + std::chrono::milliseconds(TImpl::ShutdownFlushMs)).time_since_epoch().count();
    }
    d->wake.notify_all();
    // The thread works on a raw pointer to the TImpl, so it has to end before d is destroyed. It
    // is not joinable when no line was accepted.
    if (d->worker.joinable())
        d->worker.join();
}

void TDbgChannelSender::SetSender(quint64 handle, const QString &caption)
{
    std::lock_guard g(d->lock);
    d->handle = handle;
    d->caption = caption;
}

bool TDbgChannelSender::ReceiverExists()
{
    if (d->connected)
        return true;
    // Held during the connect, so callers arriving together share one probe. Failures are kept as
    // well: a receiver started just after one may go unnoticed for up to 500 ms.
    std::lock_guard g(d->probeLock);
    const auto now = Clock::now();
    if (now < d->probeValidUntil)
        return d->probeResult;
    const int fd = ConnectTo(PathOf(d->name));
    d->probeResult = fd >= 0;
    if (fd >= 0)
        close(fd);
    d->probeValidUntil = now + TImpl::ProbeValidFor;
    return d->probeResult;
}

bool TDbgChannelSender::Send(const QString &line)
{
    if (!ReceiverExists())
        return false;
    QString caption;
    quint64 handle;
    {
        std::lock_guard g(d->lock);
        caption = d->caption;
        handle = d->handle;
    }
    // Called between the two locked sections: the mutex is not recursive, so a provider that calls
    // back into this sender, for example SetSender, would deadlock under it.
    if (caption.isEmpty() && SenderCaptionProvider)
        caption = SenderCaptionProvider();
    std::lock_guard g(d->lock);
    if (d->stopping || int(d->queue.size()) >= MaxQueuedLines || d->queuedChars + line.size() > MaxQueuedChars)
        return false;
    d->queue.push_back({line, handle, caption});
    d->queuedChars += line.size();
    // Started under the lock, so two threads sending their first lines cannot both create a
    // worker.
    if (!d->worker.joinable())
        d->worker = std::thread([impl = d.get()] { impl->Run(); });
    d->wake.notify_one();
    // Means queued, not delivered; the worker may still drop the line.
    return true;
}

bool TDbgChannelSender::WaitIdle(int msecs)
{
    std::unique_lock lk(d->lock);
    // True also when the lines were dropped rather than sent; false means the time ran out.
    return d->idle.wait_for(lk, std::chrono::milliseconds(msecs), [&] { return d->queue.empty() && !d->busy; });
}

// ---------------------------------------------------------------------------------------------
// Receiver

TDbgChannelReceiver::TDbgChannelReceiver(const QString &receiverName, QObject *parent)
    : QObject(parent), m_name(receiverName)
{
    m_listener.OnConnection = [this](QLocalSocket *socket) { Accept(socket); };
}

TDbgChannelReceiver::~TDbgChannelReceiver()
{
    Close();
}

bool TDbgChannelReceiver::Listen()
{
    Close();
    QByteArray path;
    try {
        path = DbgChannelPath(m_name);
    } catch (const Exception &e) {
        m_error = e.Message();
        return false;
    }
    // Both failures end in Close(), but Taken writes its own message while Failed keeps the text
    // Listen left in m_error.
    switch (m_listener.Listen(path, m_error)) {
    case bvxwin::TLocalSocketClaim::Listening:
        break;
    case bvxwin::TLocalSocketClaim::Taken:
        m_error = QStringLiteral("Another receiver \"%1\" is running").arg(m_name);
        [[fallthrough]];
    case bvxwin::TLocalSocketClaim::Failed:
        Close();
        return false;
    }
    m_error.clear();
    return true;
}

void TDbgChannelReceiver::Close()
{
    m_listener.Close();
    m_readers.clear();
}

bool TDbgChannelReceiver::IsListening() const
{
    return m_listener.IsListening();
}

void TDbgChannelReceiver::Accept(QLocalSocket *socket)
{
    // Entered before anything is read, because ReadFrom ignores a socket without a reader.
    m_readers.emplace(socket, TDbgFrameReader());
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        // Takes the bytes left at hang-up, so a frame from a peer that writes and closes at once,
        // as DbgActivateReceiver does, is still handled.
        ReadFrom(socket);
        m_readers.erase(socket);
        // The socket is emitting this very signal, so its deletion has to wait for the event loop.
        socket->deleteLater();
    });
    socket->write(Greeting(m_acceptWide));
    if (socket->bytesAvailable() > 0)
        ReadFrom(socket);
}

void TDbgChannelReceiver::ReadFrom(QLocalSocket *socket)
{
    auto it = m_readers.find(socket);
    if (it == m_readers.end() || !socket->isReadable() || socket->bytesAvailable() <= 0)
        return;
    it->second.Feed(socket->readAll());
    TDbgFrame frame;
    for (;;) {
        const auto result = it->second.Next(frame);
        if (result == TDbgFrameReader::NeedMore)
            return;
        if (result == TDbgFrameReader::Bad) {
            m_readers.erase(it);
            // Cut off before abort(), whose disconnected signal would otherwise run the handler
            // above for a reader already erased.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            return;
        }
        // The handlers may close this receiver; stop when they did.
        if (frame.Kind == TDbgFrameKind::Activate) {
            if (OnActivate)
                OnActivate();
        } else if (OnLine) {
            OnLine(frame);
        }
        // Looked up again because Close() empties the map and leaves the old iterator dangling.
        it = m_readers.find(socket);
        if (it == m_readers.end())
            return;
    }
}

bool DbgActivateReceiver(const QString &receiverName, int timeoutMs)
{
    const int fd = ConnectTo(PathOf(receiverName));
    if (fd < 0)
        return false;
    TDbgFrame frame;
    frame.Kind = TDbgFrameKind::Activate;
    frame.SenderHandle = quint64(getpid());
    // Success means the frame was handed to the socket in time, not that the receiver acted on it.
    // The greeting is left unread, since an activation carries no text whose form would matter.
    const bool ok = WriteAll(fd, DbgEncodeFrame(frame), WaitFor(timeoutMs));
    close(fd);
    return ok;
}
