#include "win/local_socket.h"

#include "win/runtime_names.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace bvxwin {

bool LocalPeerAllowed(bool credentialsKnown, uid_t peerUid, uid_t ownUid)
{
    return credentialsKnown && peerUid == ownUid;
}

bool LocalPeerIsSameUser(int socketFd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    const bool known = socketFd >= 0 && getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                       len == sizeof cred;
    return LocalPeerAllowed(known, cred.uid, geteuid());
}

int ConnectLocalSocket(const QByteArray &path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path)
        return -1;
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // A full backlog answers EAGAIN: an end that does not accept is no use either.
    if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 || !LocalPeerIsSameUser(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

TLocalSocketClaim::TResult TLocalSocketClaim::Listen(QLocalServer &server, const QByteArray &path, QString &error)
{
    Release();
    if (path.isEmpty() || size_t(path.size()) >= sizeof(sockaddr_un::sun_path)) {
        error = QStringLiteral("The socket path \"%1\" is too long").arg(QFile::decodeName(path));
        return Failed;
    }
    const QByteArray lockPath = path + ".lock";
    m_lockFd = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0 || flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        Release();
        if (err == EWOULDBLOCK)
            return Taken;
        error = SystemErrorMessage(err);
        return Failed;
    }
    const QString socketPath = QFile::decodeName(path);
    QLocalServer::removeServer(socketPath);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(socketPath)) {
        error = server.errorString();
        Release();
        return Failed;
    }
    chmod(path.constData(), 0600);
    return Listening;
}

void TLocalSocketClaim::Release()
{
    if (m_lockFd >= 0) {
        close(m_lockFd);
        m_lockFd = -1;
    }
}

TLocalListener::TLocalListener() = default;

TLocalListener::~TLocalListener()
{
    Close();
}

TLocalSocketClaim::TResult TLocalListener::Listen(const QByteArray &path, QString &error)
{
    Close();
    m_server = std::make_unique<QLocalServer>();
    const TLocalSocketClaim::TResult result = m_claim.Listen(*m_server, path, error);
    if (result != TLocalSocketClaim::Listening) {
        Close();
        return result;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] { AcceptConnections(); });
    return result;
}

void TLocalListener::Close()
{
    // The connections first: the server deletes its children, and a handler may be running on
    // one of them now, so they leave it and go later.
    const std::set<QLocalSocket *> sockets = std::move(m_sockets);
    m_sockets.clear();
    for (QLocalSocket *socket : sockets) {
        socket->disconnect();
        socket->setParent(nullptr);
        socket->abort();
        socket->deleteLater();
    }
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    m_claim.Release();
}

bool TLocalListener::IsListening() const
{
    return m_server && m_server->isListening();
}

void TLocalListener::AcceptConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!LocalPeerIsSameUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_sockets.insert(socket);
        QObject::connect(socket, &QObject::destroyed, m_server.get(), [this, socket] { m_sockets.erase(socket); });
        if (OnConnection)
            OnConnection(socket);
    }
}

} // namespace bvxwin
