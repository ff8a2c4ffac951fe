#pragma once
// Private Unix sockets between the programs of one user: the channel of debug lines, the
// channel to a running instance. They live in the user's runtime folder (runtime_names.h),
// have mode 0600, and either end talks only to a peer of its own user.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <set>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace bvxwin {

// Whether a peer may talk to us: only with known credentials of our own user.
bool LocalPeerAllowed(bool credentialsKnown, uid_t peerUid, uid_t ownUid);
// The same for the peer of a connected Unix socket (SO_PEERCRED).
bool LocalPeerIsSameUser(int socketFd);

// A non-blocking connection to the socket at path whose listener runs as this user, or -1:
// no socket, a socket nobody listens on any more, a full backlog, another user. A Unix socket
// connects at once or not at all, so this never waits.
int ConnectLocalSocket(const QByteArray &path);

// A listening end's hold on its socket path: a lock file beside the socket, held while it
// listens. Whoever holds it may replace a socket that an end which died left behind, and
// nobody else may.
class TLocalSocketClaim
{
public:
    enum TResult { Listening, Taken, Failed };

    TLocalSocketClaim() = default;
    ~TLocalSocketClaim() { Release(); }
    TLocalSocketClaim(const TLocalSocketClaim &) = delete;
    TLocalSocketClaim &operator=(const TLocalSocketClaim &) = delete;

    // Takes the lock and makes server listen on path (mode 0600). Taken: another end holds the
    // path; Failed: the reason is in error. The server's own state is the caller's to reset.
    TResult Listen(QLocalServer &server, const QByteArray &path, QString &error);
    void Release();

private:
    int m_lockFd = -1;
};

// The listening end of a private socket: the claim on its path, the server, the peer check of
// every connection, and closing with connections still open. Lives on a thread whose event loop
// serves it.
class TLocalListener
{
public:
    TLocalListener();
    ~TLocalListener();
    TLocalListener(const TLocalListener &) = delete;
    TLocalListener &operator=(const TLocalListener &) = delete;

    // As TLocalSocketClaim::Listen; on anything but Listening the listener is closed again.
    TLocalSocketClaim::TResult Listen(const QByteArray &path, QString &error);
    // The connections first, then the server and the claim.
    void Close();
    bool IsListening() const;

    // Every connection of a peer of our own user; others are refused before it is called. The
    // socket is a child of the server; whoever drops it aborts it and deletes it later.
    std::function<void(QLocalSocket *socket)> OnConnection;

private:
    void AcceptConnections();

    std::unique_ptr<QLocalServer> m_server;
    TLocalSocketClaim m_claim;
    std::set<QLocalSocket *> m_sockets;
};

} // namespace bvxwin
