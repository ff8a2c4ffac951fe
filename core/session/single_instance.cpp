/*
 * Carries the command-line request of a start to a copy that already runs, and receives it there.
 * To send, CheckInstance parses and stores the arguments, then runs message-and-answer exchanges
 * over one socket, each with its own deadline. To receive, the listener hands over connections,
 * ReadFrom cuts their bytes into messages, answers them and queues Dispatch, which calls the
 * plugged-in handlers. The stored request and the forwarded flag are process-wide and unlocked, so
 * CheckInstance has to run before anything reads them.
 */
#include "session/single_instance.h"

#include "base/base64.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "win/local_socket.h"
#include "win/runtime_names.h"

#include <QLocalSocket>
#include <QtEndian>

#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char MessageMagic[4] = {'B', 'V', 'X', 'I'};
constexpr char AnswerMagic[4] = {'B', 'V', 'X', 'A'};

using Clock = std::chrono::steady_clock;

bool IsOption(const QString &argument, QLatin1String option)
{
    return argument.compare(option, Qt::CaseInsensitive) == 0;
}

// The text of a message up to its terminating zero.
QString MessageText(const char *data, quint32 size)
{
    QString text;
    text.reserve(qsizetype(size / 2));
    // Stops at the given size when no zero character comes first. The bound i + 1 < size leaves
    // out a lone last byte: with size 5 the characters at 0 and 2 are read and byte 4 is not.
    for (quint32 i = 0; i + 1 < size; i += 2) {
        const auto c = qFromLittleEndian<char16_t>(data + i);
        if (c == 0)
            break;
        text += QChar(c);
    }
    return text;
}

// Waits until the socket is ready for events, at most until the deadline.
bool WaitReady(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Worked out anew in each round, so an interrupted or empty poll does not lengthen the
        // total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        // One poll lasts a second at most, which also keeps the value within an int; the loop
        // covers longer waits.
        const int rc = poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (rc < 0 && errno != EINTR)
            return false;
        if (rc <= 0)
            continue;
        // Tested before the error bits: a peer that answers and then closes can report POLLIN and
        // POLLHUP together, and its bytes must still be read.
        if (p.revents & events)
            return true;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
}

bool WriteAll(int fd, const QByteArray &data, Clock::time_point deadline)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_DONTWAIT makes a full socket return EAGAIN, so that WaitReady can enforce the
        // deadline instead of send blocking. MSG_NOSIGNAL turns a closed peer into an error
        // return; without it SIGPIPE could end the process. A partial send just moves done
        // forward.
        const ssize_t n = send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitReady(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ReadExact(int fd, char *buffer, int size, Clock::time_point deadline)
{
    int have = 0;
    while (have < size) {
        // The answer may arrive in pieces, so have counts what is there already. A result of 0
        // means that the peer closed the connection and ends in the last branch.
        const ssize_t n = recv(fd, buffer + have, size_t(size - have), MSG_DONTWAIT);
        if (n > 0) {
            have += int(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitReady(fd, POLLIN, deadline))
                return false;
        } else {
            return false; // the other end is gone
        }
    }
    return true;
}

// One message and its answer, within the time allowed for it.
bool Exchange(int fd, TInstanceCode code, const QString &text, int timeoutMs, qint32 &answer)
{
    // One deadline covers both sending the message and reading its answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!WriteAll(fd, InstanceMessage(quint32(code), text), deadline))
        return false;
    char reply[InstanceAnswerSize];
    // A reply that does not start with the answer mark counts as no answer, and the caller's
    // variable keeps its value.
    if (!ReadExact(fd, reply, InstanceAnswerSize, deadline) || memcmp(reply, AnswerMagic, 4) != 0)
        return false;
    answer = qFromLittleEndian<qint32>(reply + 4);
    return true;
}

// Closes the descriptor at the end of the scope, which is why ForwardInstanceRequest can return
// early anywhere. Copying is deleted because two owners would close the same number twice. A
// negative value means no descriptor.
class TFd
{
public:
    explicit TFd(int fd) : m_fd(fd) {}
    ~TFd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The unit's state, set once at start-up.
TInstanceRequest &StoredRequest()
{
    static TInstanceRequest request;
    return request;
}
bool g_forwardedToInstance = false;

} // namespace

// ---------------------------------------------------------------------------------------------
// The request

QString TInstanceRequest::GoToText() const
{
    // The separators are written for empty values too, so that positions survive the split at the
    // other end: object "a" with identifier "7" gives "a;;7;".
    return GoToObject + QLatin1Char(';') + GoToSpecification + QLatin1Char(';') + GoToIdentifier + QLatin1Char(';') +
           GoToFlags;
}

TInstanceRequest ParseInstanceArguments(const QStringList &arguments)
{
    TInstanceRequest r;
    // A separate pass over all arguments, the last one included. It also finds the word where the
    // walk below takes it as a value.
    for (const QString &a : arguments)
        if (IsOption(a, QLatin1String("-oneinstance")))
            r.OneInstance = true;

    const qsizetype n = arguments.size();
    const auto decoded = [](const QString &value) { return FromAnsi(MimeDecode(value.toLatin1())); };
    qsizetype i = 0;
    // Ending before the last argument guarantees that at(i + 1) exists, so the first value needs
    // no check. With "-search 1 abc", n is 3: the flags become "1", the text "abc", i moves to 2
    // and the loop ends.
    while (i < n - 1) {
        const QString &a = arguments.at(i);
        const bool search = IsOption(a, QLatin1String("-search"));
        const bool searchEncoded = !search && IsOption(a, QLatin1String("-searche"));
        if (search || searchEncoded) {
            qsizetype last = i + 1;
            r.SearchFlags = arguments.at(last);
            // Cleared so that a repeated option without a text does not keep the text of the
            // earlier one.
            r.SearchText.clear();
            if (last + 1 < n)
                r.SearchText = arguments.at(++last);
            if (searchEncoded) {
                r.SearchFlags = decoded(r.SearchFlags);
                r.SearchText = decoded(r.SearchText);
            }
            // The walk goes on from the last value used, which in normal use is no option.
            i = last;
            continue;
        }
        if (IsOption(a, QLatin1String("-goto"))) {
            r.HasGoTo = true;
            qsizetype last = i + 1;
            r.GoToObject = arguments.at(last);
            QString *const rest[] = {&r.GoToSpecification, &r.GoToIdentifier, &r.GoToFlags};
            // Values are taken by position, whatever they look like: "-goto a -search x" gives the
            // object "a", the specification "-search", the identifier "x" and empty flags.
            for (QString *value : rest) {
                value->clear();
                if (last + 1 < n)
                    *value = arguments.at(++last);
            }
            i = last;
            continue;
        }
        ++i;
    }
    return r;
}

// Parts that the text does not reach stay empty. "c;;42;a;b" gives the object "c", an empty
// specification, the identifier "42" and the flags "a;b". A plain "x" gives the object "x" and the
// flags ",d". The comparison with "c" is case-sensitive, so "C" gets ",d" as well.
TGoToRequest SplitGoToRequest(const QString &text)
{
    const QString trimmed = text.trimmed();
    TGoToRequest r;
    QString *const parts[] = {&r.Object, &r.Specification, &r.Identifier};
    qsizetype from = 0;
    bool rest = true;
    for (QString *part : parts) {
        const qsizetype at = trimmed.indexOf(QLatin1Char(';'), from);
        if (at < 0) {
            *part = trimmed.mid(from);
            rest = false;
            break;
        }
        *part = trimmed.mid(from, at - from);
        from = at + 1;
    }
    if (rest)
        r.Flags = trimmed.mid(from);
    if (r.Object != QLatin1String("c"))
        r.Flags += QLatin1String(",d");
    return r;
}

// ---------------------------------------------------------------------------------------------
// The wire

QByteArray InstanceMessage(quint32 code, const QString &text)
{
    // Counts the terminating zero: "ab" takes (2 + 1) * 2 = 6 bytes, and the whole message 18. The
    // zero itself comes from the zero-filled buffer, as the loop below writes only the characters.
    const auto bytes = quint32((text.size() + 1) * 2);
    QByteArray out(InstanceHeaderSize + qsizetype(bytes), '\0');
    char *p = out.data();
    memcpy(p, MessageMagic, 4);
    qToLittleEndian<quint32>(code, p + 4);
    qToLittleEndian<quint32>(bytes, p + 8);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<char16_t>(text.at(i).unicode(), p + InstanceHeaderSize + 2 * i);
    return out;
}

QByteArray InstanceAnswer(qint32 result)
{
    QByteArray out(AnswerMagic, 4);
    out.resize(InstanceAnswerSize);
    qToLittleEndian<qint32>(result, out.data() + 4);
    return out;
}

QByteArray InstanceChannelPath(const QString &instanceName)
{
    return bvxwin::RuntimePath("inst", instanceName);
}

// ---------------------------------------------------------------------------------------------
// The sending end

bool ForwardInstanceRequest(const TInstanceRequest &request, const QString &instanceName, int answerTimeoutMs)
{
    QByteArray path;
    try {
        path = InstanceChannelPath(instanceName);
    } catch (const Exception &) {
        return false; // no private runtime folder: nobody can be listening in it
    }
    const TFd fd(bvxwin::ConnectLocalSocket(path));
    if (fd.get() < 0)
        return false;
    qint32 answer = 0;
    // Nothing of the request leaves this process until the listener has answered 1.
    if (!Exchange(fd.get(), TInstanceCode::Question, QString(), answerTimeoutMs, answer) || answer != 1)
        return false;
    // A copy that stops answering half-way has not got the request: this start then serves it.
    if (!Exchange(fd.get(), TInstanceCode::SearchFlags, request.SearchFlags, answerTimeoutMs, answer) ||
        !Exchange(fd.get(), TInstanceCode::SearchText, request.SearchText, answerTimeoutMs, answer))
        return false;
    if (request.HasGoTo && !Exchange(fd.get(), TInstanceCode::GoTo, request.GoToText(), answerTimeoutMs, answer))
        return false;
    // Each message has been answered by now, but the handlers in the other copy may still be
    // waiting in its event loop.
    return true;
}

bool CheckInstance(const QStringList &arguments, const QString &instanceName, int answerTimeoutMs)
{
    // Stored before any forwarding, so that InstanceRequest can serve this process when no other
    // copy takes the request.
    StoredRequest() = ParseInstanceArguments(arguments);
    g_forwardedToInstance = false;
    if (StoredRequest().OneInstance)
        g_forwardedToInstance = ForwardInstanceRequest(StoredRequest(), instanceName, answerTimeoutMs);
    return g_forwardedToInstance;
}

bool ForwardedToInstance()
{
    return g_forwardedToInstance;
}

const TInstanceRequest &InstanceRequest()
{
    return StoredRequest();
}

// ---------------------------------------------------------------------------------------------
// The receiving end

TInstanceReceiver::TInstanceReceiver(const QString &instanceName, QObject *parent)
    : QObject(parent), m_name(instanceName), m_listener(std::make_unique<bvxwin::TLocalListener>())
{
    m_listener->OnConnection = [this](QLocalSocket *socket) { Accept(socket); };
}

TInstanceReceiver::~TInstanceReceiver()
{
    Close();
}

bool TInstanceReceiver::Listen()
{
    // Makes a repeated call start afresh, without the old listener and its peers.
    Close();
    QByteArray path;
    try {
        path = InstanceChannelPath(m_name);
    } catch (const Exception &e) {
        m_error = e.Message();
        return false;
    }
    switch (m_listener->Listen(path, m_error)) {
    case bvxwin::TLocalSocketClaim::Listening:
        break;
    case bvxwin::TLocalSocketClaim::Taken:
        // Replaces whatever text the listener left; the Failed case keeps the text from the call
        // above.
        m_error = QStringLiteral("Another copy of \"%1\" is running").arg(m_name);
        [[fallthrough]];
    case bvxwin::TLocalSocketClaim::Failed:
        Close();
        return false;
    }
    m_error.clear();
    return true;
}

void TInstanceReceiver::Close()
{
    m_listener->Close();
    // From here on ReadFrom finds no entry for an old socket and returns, so a late signal has no
    // effect.
    m_peers.clear();
}

bool TInstanceReceiver::IsListening() const
{
    return m_listener->IsListening();
}

void TInstanceReceiver::Accept(QLocalSocket *socket)
{
    // The entry has to exist before the first read, since ReadFrom ignores sockets that are not in
    // the map.
    m_peers.emplace(socket, TPeer());
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        // A last look for complete messages. ReadFrom may drop the socket itself; erase then
        // returns 0 and deleteLater is not called again here.
        ReadFrom(socket);
        if (m_peers.erase(socket) > 0)
            socket->deleteLater();
    });
    // Bytes that arrived before the connect above may have raised readyRead with no slot attached,
    // and would otherwise wait for the next signal.
    if (socket->bytesAvailable() > 0)
        ReadFrom(socket);
}

void TInstanceReceiver::Drop(QLocalSocket *socket)
{
    m_peers.erase(socket);
    // Comes before abort, which can emit disconnected and so run the handler from Accept in the
    // middle of this method. deleteLater is used because Drop can run inside a signal of this very
    // socket.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void TInstanceReceiver::ReadFrom(QLocalSocket *socket)
{
    const auto it = m_peers.find(socket);
    if (it == m_peers.end() || !socket->isReadable())
        return;
    QByteArray &buffer = it->second.Buffer;
    if (socket->bytesAvailable() > 0)
        buffer += socket->readAll();
    // One read may bring several messages or only part of one. Complete ones are taken off the
    // front, and the remainder stays in the buffer for the next readyRead.
    for (;;) {
        if (buffer.size() < 4)
            return;
        // Checked as soon as four bytes are there, without waiting for a full header. Drop erases
        // the map entry that buffer refers to, so the method must return at once and not touch
        // buffer again.
        if (memcmp(buffer.constData(), MessageMagic, 4) != 0)
            return Drop(socket);
        if (buffer.size() < InstanceHeaderSize)
            return;
        const quint32 code = qFromLittleEndian<quint32>(buffer.constData() + 4);
        const quint32 size = qFromLittleEndian<quint32>(buffer.constData() + 8);
        // Tested before waiting for the text, so an oversized count ends the connection instead of
        // letting the buffer grow towards it. Exactly 1048576 bytes are still accepted.
        if (size > MaxMessageBytes)
            return Drop(socket);
        // For the text "ab" this waits until 12 + 6 = 18 bytes are there.
        if (buffer.size() < InstanceHeaderSize + qsizetype(size))
            return;
        const QString text = MessageText(buffer.constData() + InstanceHeaderSize, size);
        buffer.remove(0, InstanceHeaderSize + qsizetype(size));

        const bool known = code == quint32(TInstanceCode::Question) || code == quint32(TInstanceCode::SearchFlags) ||
                           code == quint32(TInstanceCode::SearchText) || code == quint32(TInstanceCode::GoTo);
        // An unknown code is answered with 0 and not dispatched, but the connection stays open:
        // its text was removed along with the header, so the next message starts at the right
        // byte.
        socket->write(InstanceAnswer(known ? 1 : 0));
        socket->flush();
        // The window acts after the sender is released, from the event loop: what it does may
        // take a while or run a local loop, and meanwhile the following messages are answered
        // and queued behind it in their order.
        if (known)
            QMetaObject::invokeMethod(this, [this, code, text] { Dispatch(code, text); }, Qt::QueuedConnection);
    }
}

void TInstanceReceiver::Dispatch(quint32 code, const QString &text)
{
    switch (TInstanceCode(code)) {
    case TInstanceCode::Question:
        // Handlers are optional, hence the test before each call: calling an empty std::function
        // throws.
        if (OnRestore)
            OnRestore();
        break;
    case TInstanceCode::SearchFlags:
        if (OnSetSearchFlags)
            OnSetSearchFlags(text.trimmed());
        break;
    case TInstanceCode::SearchText: {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty() && OnSetSearchText)
            OnSetSearchText(trimmed);
        break;
    }
    case TInstanceCode::GoTo: {
        const TGoToRequest request = SplitGoToRequest(text);
        // The object decides whether there is a request. The flags cannot, because the split
        // appends ",d" even for an empty text.
        if (!request.Object.isEmpty() && OnGoToObject)
            OnGoToObject(request);
        break;
    }
    }
}
