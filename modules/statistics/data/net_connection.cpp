/*
 * Moves bytes between callers and a TCP socket, with optional buffering and line handling on top.
 * A text connection takes lines from its read buffer, Fill tops that buffer up from the inner
 * connection, and TbuTCPConnection waits with poll before it calls recv. Output goes the other
 * way: Write collects bytes and Flush passes them inward, so buffered bytes reach the peer only
 * after a Flush or when the buffer has no room. Failures travel as exceptions, with errno values
 * turned into table codes in RaiseError. Connect must succeed before data can be read or written.
 */
#include "statistics/data/net_connection.h"

#include <QHash>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Passed to RaiseError in place of an errno value when recv reports the end of the stream; being
// negative, it cannot be mistaken for a real one.
constexpr int ClosedByPeer = -9999;

} // namespace

EConnectionError::EConnectionError(int ACode, const QString &AText, TbuStream *ASender)
    : Exception(QStringLiteral("[%1] %2").arg(ACode).arg(AText)), Code(ACode), Sender(ASender)
{
}

// The table is built on the first call and kept. A code without an entry still gives a readable
// text containing its number.
QString SocketErrorText(int ACode)
{
    static const QHash<int, const char *> texts = {
        {0, "OK"}, {10004, "Interrupted system call"}, {10009, "Bad file number"}, {10013, "Permission denied"},
        {10014, "Bad address"}, {10022, "Invalid argument"}, {10024, "Too many open files"},
        {10035, "Operation would block"}, {10036, "Operation now in progress"},
        {10037, "Operation already in progress"}, {10038, "Socket operation on nonsocket"},
        {10039, "Destination address required"}, {10040, "Message too long"},
        {10041, "Protocol wrong type for socket"}, {10042, "Protocol not available"},
        {10043, "Protocol not supported"}, {10044, "Socket not supported"},
        {10045, "Operation not supported on socket"}, {10046, "Protocol family not supported"},
        {10047, "Address family not supported"}, {10048, "Address already in use"},
        {10049, "Can't assign requested address"}, {10050, "Network is down"}, {10051, "Network is unreachable"},
        {10052, "Network dropped connection on reset"}, {10053, "Software caused connection abort"},
        {10054, "Connection reset by peer"}, {10055, "No buffer space available"},
        {10056, "Socket is already connected"}, {10057, "Socket is not connected"},
        {10058, "Can't send after socket shutdown"}, {10059, "Too many references:can't splice"},
        {10060, "Connection timed out"}, {10061, "Connection refused"},
        {10062, "Too many levels of symbolic links"}, {10063, "File name is too long"}, {10064, "Host is down"},
        {10065, "No route to host"}, {10066, "Directory is not empty"}, {10067, "Too many processes"},
        {10068, "Too many users"}, {10069, "Disk quota exceeded"}, {10070, "Stale NFS file handle"},
        {10071, "Too many levels of remote in path"}, {10091, "Network subsystem is unusable"},
        {10092, "Winsock DLL cannot support this application"}, {10093, "Winsock not initialized"},
        {11001, "Host not found"}, {11002, "Non authoritative - host not found"}, {11003, "Non recoverable error"},
        {11004, "Valid name, no data record of requested type"}};
    const auto it = texts.constFind(ACode);
    return it != texts.constEnd() ? QString::fromLatin1(it.value())
                                  : QStringLiteral("Not a Winsock error (%1)").arg(ACode);
}

// A value without a case is returned as it is, so SocketErrorText then describes it as not being a
// Winsock error. EPIPE and ECONNRESET share 10054: a write to a closed peer reads the same as a
// reset.
int SocketCodeOfErrno(int AErrno)
{
    switch (AErrno) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return AErrno;
    }
}

// Repeats Write until the whole block is taken. An implementation of Write must return more than
// zero or throw, because a return of 0 would keep this loop running.
void TbuStream::WriteBuffer(const void *ABuffer, int ASize)
{
    if (!ABuffer)
        return;
    const char *p = static_cast<const char *>(ABuffer);
    while (ASize > 0) {
        const int n = Write(p, ASize);
        p += n;
        ASize -= n;
    }
}

// Waits for exactly ASize bytes: a request for 10 may be met by reads of 4 and 6. Read must return
// more than zero or throw. If it throws midway, the bytes already received are in ABuffer but
// their number is not reported.
void TbuStream::ReadBuffer(void *ABuffer, int ASize)
{
    if (!ABuffer)
        return;
    char *p = static_cast<char *>(ABuffer);
    while (ASize > 0) {
        const int n = Read(p, ASize);
        p += n;
        ASize -= n;
    }
}

// --- buffered ---

TbuBufferedConnection::TbuBufferedConnection(TbuStreamConnection *AConnection, int AReadBufferSize,
                                             int AWriteBufferSize)
    : TbuStreamConnectionFilter(AConnection), m_read(size_t(qMax(0, AReadBufferSize))),
      m_write(size_t(qMax(0, AWriteBufferSize)))
{
}

// Forgets waiting input and unsent output alike; the storage keeps its size.
void TbuBufferedConnection::ClearBuffers()
{
    m_rpos = m_rlen = 0;
    m_wlen = 0;
}

void TbuBufferedConnection::Connect(const QString &AConnectParams)
{
    // Bytes left from an earlier connection must not be read as the new peer's data or sent to it.
    ClearBuffers();
    m_conn->Connect(AConnectParams);
}

// Unsent bytes are dropped, not flushed, so call Flush first if the peer has to get them.
void TbuBufferedConnection::Disconnect(TbuDisconnectMode AMode)
{
    m_conn->Disconnect(AMode);
    ClearBuffers();
}

bool TbuBufferedConnection::CanRead(int ATimeout)
{
    // The socket may be silent while bytes already wait in m_read, so the buffer is asked first.
    return m_rlen > 0 || m_conn->CanRead(ATimeout);
}

// Makes one Read of the inner connection, which may bring fewer bytes than there is room for. With
// m_rpos at 100 and m_rlen at 50, the 50 bytes move to the front and the room behind them is
// filled. Pointers into m_read are stale after the move.
bool TbuBufferedConnection::Fill()
{
    if (m_rpos > 0) {
        std::memmove(m_read.data(), m_read.data() + m_rpos, size_t(m_rlen));
        m_rpos = 0;
    }
    if (m_rlen >= int(m_read.size()))
        return false;
    m_rlen += m_conn->Read(m_read.data() + m_rlen, int(m_read.size()) - m_rlen);
    return true;
}

// Returns what is waiting, possibly less than asked for, and goes to the inner connection only
// when nothing is. A read buffer of size 0 turns buffering off.
int TbuBufferedConnection::Read(void *ABuffer, int ASize)
{
    if (!ABuffer || ASize <= 0)
        return 0;
    if (m_read.empty())
        return m_conn->Read(ABuffer, ASize);
    if (m_rlen == 0)
        Fill();
    const int n = qMin(ASize, m_rlen);
    std::memcpy(ABuffer, m_read.data() + m_rpos, size_t(n));
    m_rpos += n;
    m_rlen -= n;
    return n;
}

int TbuBufferedConnection::Write(const void *ABuffer, int ASize)
{
    if (!ABuffer || ASize <= 0)
        return 0;
    if (m_write.empty())
        return m_conn->Write(ABuffer, ASize);
    // Older bytes go out first to keep the order. With a buffer of 100 holding 80, a write of 30
    // flushes the 80 and then stores the 30; a write of 20 just fills the buffer.
    if (m_wlen + ASize > int(m_write.size()))
        Flush();
    // Too large to be worth storing, so it goes straight through. The buffer is empty here: a
    // block of this size has either forced the flush above or met an empty buffer.
    if (ASize >= int(m_write.size())) {
        m_conn->WriteBuffer(ABuffer, ASize);
        return ASize;
    }
    std::memcpy(m_write.data() + m_wlen, ABuffer, size_t(ASize));
    m_wlen += ASize;
    return ASize;
}

void TbuBufferedConnection::Flush()
{
    if (m_wlen > 0) {
        m_conn->WriteBuffer(m_write.data(), m_wlen);
        // Cleared only after the write has returned, so an exception leaves the bytes in the
        // buffer.
        m_wlen = 0;
    }
    m_conn->Flush();
}

// --- text ---

const char *TbuTextConnection::ReadLnP(int &ALen)
{
    // Counts the bytes already searched, relative to the start of the line. It stays right when
    // Fill moves the data, whereas start must be computed again on each round.
    int scanned = 0;
    for (;;) {
        char *start = m_read.data() + m_rpos;
        char *lf = static_cast<char *>(std::memchr(start + scanned, '\n', size_t(m_rlen - scanned)));
        // One Fill can bring a long line together with its LF, so the limit is tested here too. A
        // CR before the LF counts towards it.
        if (lf && lf - start > MaxLineSize)
            throw Exception(QStringLiteral("Line too large."));
        if (lf) {
            int len = int(lf - start);
            *lf = 0;
            if (len > 0 && start[len - 1] == '\r')
                start[--len] = 0;
            // For "ab\r\ncd" the LF is at 3: len becomes 2, four bytes are used up and "cd" stays
            // waiting. The returned pointer leads into m_read and holds only until the next read.
            const int used = int(lf - start) + 1;
            m_rpos += used;
            m_rlen -= used;
            ALen = len;
            return start;
        }
        scanned = m_rlen;
        if (m_rlen > MaxLineSize)
            throw Exception(QStringLiteral("Line too large."));
        // The buffer is full without an LF. A read buffer smaller than MaxLineSize therefore sets
        // the real limit, and one of size 0 cannot deliver lines.
        if (!Fill())
            throw Exception(QStringLiteral("Line too large."));
    }
}

QByteArray TbuTextConnection::ReadLn()
{
    int len = 0;
    const char *p = ReadLnP(len);
    return QByteArray(p, len);
}

void TbuTextConnection::Writeln(const QByteArray &AStr) { Writeln(AStr.constData(), int(AStr.size())); }

void TbuTextConnection::Writeln(const char *AStr, int ALen)
{
    // A negative length means that AStr is zero-terminated.
    if (ALen < 0)
        ALen = int(std::strlen(AStr));
    // A short line is joined with its line end so that both go down in one write; a longer one is
    // passed on without a copy.
    if (ALen < 2046) {
        QByteArray line(AStr, ALen);
        line += "\r\n";
        WriteBuffer(line.constData(), int(line.size()));
    } else {
        WriteBuffer(AStr, ALen);
        WriteBuffer("\r\n", 2);
    }
    Flush();
}

// --- TCP ---

TbuTCPConnection::~TbuTCPConnection()
{
    // An exception leaving a destructor would end the program, so a failed Disconnect is dropped
    // here.
    try {
        Disconnect(dmNormal);
    } catch (...) {
    }
}

// Takes an errno value, not a table code, and does not return. Time-outs come in as ETIMEDOUT and
// so read as code 10060.
void TbuTCPConnection::RaiseError(int AErrno)
{
    if (AErrno == ClosedByPeer)
        throw EConnectionError(0, QStringLiteral("Gracefull disconnect"), this);
    const int code = SocketCodeOfErrno(AErrno);
    throw EConnectionError(code, SocketErrorText(code), this);
}

namespace {

QString SinText(const sockaddr_in &A)
{
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &A.sin_addr, buf, sizeof buf);
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(buf)).arg(ntohs(A.sin_port));
}

// True also when poll reports an error or a hang-up, which the following socket call then brings
// out. False means a time-out or a failed poll. A signal restarts the wait with the full time-out.
bool WaitFd(int AFd, short AEvents, int ATimeout)
{
    pollfd p{AFd, AEvents, 0};
    int r;
    do {
        r = ::poll(&p, 1, ATimeout);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

} // namespace

// Takes "host:port", split at the first colon, where the port may be a service name such as http.
// An open socket is aborted first. On failure m_fd stays -1, so the object remains disconnected.
void TbuTCPConnection::Connect(const QString &AConnectParams)
{
    const int colon = int(AConnectParams.indexOf(QLatin1Char(':')));
    if (colon < 0)
        throw Exception(QStringLiteral("Socket: Invalid ConnectString"));
    if (m_fd >= 0)
        Disconnect(dmAbort);
    const QByteArray host = AConnectParams.left(colon).toUtf8();
    const QByteArray portText = AConnectParams.mid(colon + 1).toUtf8();
    bool ok = false;
    int port = portText.toInt(&ok);
    if (!ok || port < 1 || port > 65534) {
        servent sbuf{};
        servent *se = nullptr;
        char tmp[1024];
        // The service entry holds its port in network byte order, hence ntohs here and htons again
        // below.
        if (getservbyname_r(portText.constData(), "tcp", &sbuf, tmp, sizeof tmp, &se) == 0 && se)
            port = ntohs(uint16_t(se->s_port));
        else if (!ok)
            port = 0;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(uint16_t(port));
    // A numeric address needs no lookup. A failed lookup raises no error of its own: the address
    // stays INADDR_NONE and connect is tried with it.
    if (inet_pton(AF_INET, host.constData(), &sin.sin_addr) != 1) {
        sin.sin_addr.s_addr = INADDR_NONE;
        if (host != "255.255.255.255") {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *res = nullptr;
            if (getaddrinfo(host.constData(), nullptr, &hints, &res) == 0 && res) {
                // The cast holds because the hints ask for AF_INET alone. The first address found
                // is the one used.
                sin.sin_addr = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr;
                freeaddrinfo(res);
            }
        }
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        RaiseError(errno);
    // Connect without blocking, to wait no longer than the time-out.
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int err = 0;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) < 0) {
        err = errno;
        if (err == EINPROGRESS) {
            if (!WaitFd(fd, POLLOUT, ConnectTimeout)) {
                err = ETIMEDOUT;
            } else {
                socklen_t len = sizeof err;
                // Being writable only says that the attempt is over; SO_ERROR tells how it ended,
                // with 0 for success.
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            }
        }
    }
    if (err) {
        ::close(fd);
        // The error was kept in err because close may change errno.
        RaiseError(err);
    }
    // Back to blocking mode, which Write counts on: send then waits for room instead of failing
    // with EWOULDBLOCK.
    fcntl(fd, F_SETFL, flags);
    m_fd = fd;
    sockaddr_in local{}, remote{};
    socklen_t l = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr *>(&local), &l);
    l = sizeof remote;
    getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &l);
    // The names are stored, so GetPeer and GetLocal still answer after Disconnect.
    m_local = SinText(local);
    m_peer = SinText(remote);
}

void TbuTCPConnection::Disconnect(TbuDisconnectMode AMode)
{
    const int fd = m_fd;
    if (fd < 0)
        return;
    if (AMode == dmAbort) {
        // A linger time of zero makes close discard unsent data instead of delivering it in the
        // background.
        linger lg{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    // A peer gone already makes shutdown report "not connected": the socket is closed anyway.
    if (::shutdown(fd, SHUT_RDWR) < 0 && errno != ENOTCONN)
        RaiseError(errno);
    if (::close(fd) < 0)
        RaiseError(errno);
    m_fd = -1;
}

// Without ACheck this tells only whether a socket is held. With it, a readable socket is peeked
// at: 0 bytes means the peer has closed, while waiting data stays in place for Read. A silent
// socket counts as connected.
bool TbuTCPConnection::Connected(bool ACheck)
{
    const int fd = m_fd;
    if (fd < 0)
        return false;
    if (ACheck && WaitFd(fd, POLLIN, 0)) {
        char c;
        return ::recv(fd, &c, 1, MSG_PEEK) > 0;
    }
    return true;
}

int TbuTCPConnection::Read(void *ABuffer, int ASize)
{
    if (!ABuffer || ASize == 0)
        return 0;
    const int fd = m_fd;
    if (fd < 0)
        RaiseError(ENOTCONN);
    if (!WaitFd(fd, POLLIN, ReadTimeout))
        RaiseError(ETIMEDOUT);
    ssize_t n;
    do {
        n = ::recv(fd, ABuffer, size_t(ASize), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        RaiseError(errno);
    // The end of the stream is an exception, not a result of 0; ReadBuffer and Fill rely on that.
    if (n == 0)
        RaiseError(ClosedByPeer);
    return int(n);
}

int TbuTCPConnection::Write(const void *ABuffer, int ASize)
{
    if (!ABuffer || ASize == 0)
        return 0;
    const int fd = m_fd;
    if (fd < 0)
        RaiseError(ENOTCONN);
    const char *p = static_cast<const char *>(ABuffer);
    int total = 0;
    while (total < ASize) {
        // 50000 bytes go out as 20480, 20480 and 9520 if the socket takes each piece whole; a
        // shorter send just moves the next piece's start.
        const int piece = qMin(SendPiece, ASize - total);
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends the
        // process by default.
        const ssize_t n = ::send(fd, p + total, size_t(piece), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseError(errno);
        }
        if (SendLog)
            SendLog->push_back(int(n));
        total += int(n);
    }
    return total;
}

// Also true when the peer has closed; the next Read then raises the error.
bool TbuTCPConnection::CanRead(int ATimeout) { return m_fd >= 0 && WaitFd(m_fd, POLLIN, ATimeout); }
bool TbuTCPConnection::CanWrite(int ATimeout) { return m_fd >= 0 && WaitFd(m_fd, POLLOUT, ATimeout); }
QString TbuTCPConnection::GetPeer() { return m_peer; }
QString TbuTCPConnection::GetLocal() { return m_local; }

namespace {

struct TOptionDef
{
    int Option;
    bool Boolean;
};

// The case of the name does not matter, but the prefix does: "KEEPALIVE" is known and
// "SO_KEEPALIVE" is not. ADef is left alone when the name is unknown.
bool FindOption(const QString &AName, TOptionDef &ADef)
{
    static const QHash<QString, TOptionDef> defs = {
        {QStringLiteral("DEBUG"), {SO_DEBUG, true}},        {QStringLiteral("KEEPALIVE"), {SO_KEEPALIVE, true}},
        {QStringLiteral("SNDBUF"), {SO_SNDBUF, false}},     {QStringLiteral("RCVBUF"), {SO_RCVBUF, false}},
        {QStringLiteral("SO_REUSEADDR"), {SO_REUSEADDR, true}}, {QStringLiteral("SO_BROADCAST"), {SO_BROADCAST, true}},
        {QStringLiteral("SO_OOBINLINE"), {SO_OOBINLINE, true}}};
    const auto it = defs.constFind(AName.toUpper());
    if (it == defs.constEnd())
        return false;
    ADef = it.value();
    return true;
}

} // namespace

// An unknown name or a missing socket gives ADefValue without an error. Linux reports buffer sizes
// doubled, so a SNDBUF set to 8192 reads back as 16384.
int TbuTCPConnection::GetOption(const QString &AName, int ADefValue)
{
    TOptionDef def{};
    if (!FindOption(AName, def) || m_fd < 0)
        return ADefValue;
    int v = 0;
    socklen_t len = sizeof v;
    if (getsockopt(m_fd, SOL_SOCKET, def.Option, &v, &len) < 0)
        RaiseError(errno);
    return v;
}

bool TbuTCPConnection::SetOption(const QString &AName, int AValue)
{
    // Accepted without effect, even when not connected; Disconnect sets the linger option itself
    // for dmAbort.
    if (AName.compare(QLatin1String("SO_LINGER"), Qt::CaseInsensitive) == 0)
        return true;
    TOptionDef def{};
    if (!FindOption(AName, def))
        return false;
    if (m_fd < 0)
        RaiseError(ENOTCONN);
    // Switches are reduced to 0 or 1, sizes are passed on unchanged.
    const int v = def.Boolean ? (AValue != 0 ? 1 : 0) : AValue;
    if (setsockopt(m_fd, SOL_SOCKET, def.Option, &v, sizeof v) < 0)
        RaiseError(errno);
    return true;
}

// Meant to be callable while another thread is in Read, which is why m_fd is atomic. That Read
// then ends with code 0, as if the peer had closed. m_fd keeps its value, so Disconnect is still
// needed.
void TbuTCPConnection::AsyncTerminateIO()
{
    // Shutting the socket down wakes a blocked read; the owner closes it afterwards.
    const int fd = m_fd;
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}
