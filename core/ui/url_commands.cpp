/*
 * Receives URL commands that other processes of the same user hand over through a local socket,
 * and offers helpers to read a command's parameters. Listen claims the program's channel,
 * AcceptConnections registers each sender with a buffer, ReadFrom cuts the bytes into messages and
 * Answer decides on them. A sender must first ask and get a yes, and then send its command on the
 * same connection. An accepted command runs later, from the event loop.
 */
#include "ui/url_commands.h"

#include "ground/exceptions.h"
#include "session/single_instance.h"
#include "ui/application.h"
#include "win/local_socket.h"
#include "win/runtime_names.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <cstring>

// Construction opens nothing; the channel is claimed in Listen. The claim object stays for the
// receiver's lifetime, while the server is made anew by each Listen.
TURLCommandReceiver::TURLCommandReceiver(const QString &ProgramName, QObject *Parent)
    : QObject(Parent), FName(ProgramName), FClaim(std::make_unique<bvxwin::TLocalSocketClaim>())
{
}

TURLCommandReceiver::~TURLCommandReceiver()
{
    Close();
}

// Lower case makes names that differ only in case share one channel. Finding the path can throw,
// which Listen turns into an error text.
QByteArray TURLCommandReceiver::ChannelPath(const QString &ProgramName)
{
    return bvxwin::RuntimePath("url", ProgramName.toLower());
}

bool TURLCommandReceiver::Listen()
{
    // Listening again starts from nothing: earlier connections, the server and the claim are given
    // up first.
    Close();
    QByteArray path;
    try {
        path = ChannelPath(FName);
    } catch (const Exception &e) {
        FError = e.Message();
        return false;
    }
    FServer = std::make_unique<QLocalServer>();
    switch (FClaim->Listen(*FServer, path, FError)) {
    case bvxwin::TLocalSocketClaim::Listening:
        break;
    // Only this case replaces the error text; after Failed, the one set by the claim stays. Both
    // close what was opened.
    case bvxwin::TLocalSocketClaim::Taken:
        FError = QStringLiteral("Another copy of \"%1\" takes its URL commands").arg(FName);
        [[fallthrough]];
    case bvxwin::TLocalSocketClaim::Failed:
        Close();
        return false;
    }
    connect(FServer.get(), &QLocalServer::newConnection, this, [this] { GuardedCall([this] { AcceptConnections(); }); });
    FError.clear();
    return true;
}

void TURLCommandReceiver::Close()
{
    for (auto &[socket, buffer] : FPeers) {
        // Signals are cut before abort, whose disconnected signal would otherwise erase from
        // FPeers during this loop. Clearing the parent keeps the server, which owns its sockets,
        // from deleting them before deleteLater does.
        socket->disconnect(this);
        socket->setParent(nullptr);
        socket->abort();
        socket->deleteLater();
    }
    FPeers.clear();
    FLastSender = nullptr;
    if (FServer) {
        FServer->close();
        FServer.reset();
    }
    FClaim->Release();
}

bool TURLCommandReceiver::IsListening() const
{
    return FServer && FServer->isListening();
}

void TURLCommandReceiver::AcceptConnections()
{
    // One signal can stand for several waiting connections. FServer is tested in each round
    // because reading runs callbacks that may close the receiver.
    while (FServer && FServer->hasPendingConnections()) {
        QLocalSocket *socket = FServer->nextPendingConnection();
        // Web links can start commands: only the user's own processes may hand one over.
        if (!bvxwin::LocalPeerIsSameUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        FPeers.emplace(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { GuardedCall([&] { ReadFrom(socket); }); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (FLastSender == socket)
                FLastSender = nullptr;
            if (FPeers.erase(socket) > 0)
                socket->deleteLater();
        });
        // Bytes that came before readyRead was connected may bring no further signal, so they are
        // read now.
        if (socket->bytesAvailable() > 0)
            ReadFrom(socket);
    }
}

// Ends a connection whose data breaks the format. It erases the buffer that ReadFrom is working
// on, so ReadFrom has to return straight after it.
void TURLCommandReceiver::Drop(QLocalSocket *Socket)
{
    if (FLastSender == Socket)
        FLastSender = nullptr;
    FPeers.erase(Socket);
    Socket->disconnect(this);
    Socket->abort();
    Socket->deleteLater();
}

// Gives 1 for yes and 0 for no; a callback that is not set means no. A yes to a question makes
// that socket the only one whose command is accepted, replacing an earlier one.
qint32 TURLCommandReceiver::Answer(QLocalSocket *Socket, quint32 Code, const QString &Text, TURLCommand &Command)
{
    if (Code == quint32(TURLCommandCode::Question)) {
        if (!CanTake || !CanTake()) {
            return 0;
        }
        const bool supports = Supports && Supports();
        if (supports)
            FLastSender = Socket;
        return supports ? 1 : 0;
    }
    if (Code == quint32(TURLCommandCode::Command) && FLastSender == Socket) {
        // The permission is used up even if the command is then refused, so the next command needs
        // a new question.
        FLastSender = nullptr;
        if (CanTake && CanTake() && IsForMe && IsForMe(Text, Command))
            return 1;
        return 0;
    }
    return 0; // not a message of this handshake
}

void TURLCommandReceiver::ReadFrom(QLocalSocket *Socket)
{
    const auto it = FPeers.find(Socket);
    if (it == FPeers.end())
        return;
    QByteArray &buffer = it->second;
    // A message may arrive in pieces or several at once, so bytes collect here until header and
    // text are complete.
    buffer += Socket->readAll();
    while (buffer.size() >= InstanceHeaderSize) {
        if (std::memcmp(buffer.constData(), "BVXI", 4) != 0)
            return Drop(Socket);
        const quint32 code = qFromLittleEndian<quint32>(buffer.constData() + 4);
        const quint32 size = qFromLittleEndian<quint32>(buffer.constData() + 8);
        // Tested before waiting for the text, or an oversized message would keep the buffer
        // growing.
        if (size > TInstanceReceiver::MaxMessageBytes)
            return Drop(Socket);
        if (buffer.size() < InstanceHeaderSize + qsizetype(size))
            return;
        QString text;
        // Size counts bytes, two per character, and an odd last byte is ignored. Size 6 holding a,
        // b and zero reads offsets 0, 2 and 4 and gives "ab".
        for (quint32 i = 0; i + 1 < size; i += 2) {
            const auto c = qFromLittleEndian<char16_t>(buffer.constData() + InstanceHeaderSize + i);
            if (c == 0)
                break; // zero-terminated UTF-16
            text += QChar(c);
        }
        buffer.remove(0, InstanceHeaderSize + qsizetype(size));
        TURLCommand command;
        const qint32 result = Answer(Socket, code, text, command);
        Socket->write(InstanceAnswer(result));
        Socket->flush();
        // The sender has its answer before the command runs.
        if (result == 1 && code == quint32(TURLCommandCode::Command) && Process)
            QMetaObject::invokeMethod(
                this, [this, command] { GuardedCall([&] { Process(command); }); }, Qt::QueuedConnection);
    }
}

// The first parameter with the name wins, in any case, and one pair of enclosing quotes is
// removed: "12" in quotes gives 12. A missing parameter and an empty one both give an empty text.
QString URLCommandParam(const TURLCommand &Command, const QString &Name)
{
    for (int i = 0; i < Command.Params.size() && i < Command.Values.size(); ++i)
        if (Command.Params[i].compare(Name, Qt::CaseInsensitive) == 0) {
            QString v = Command.Values[i];
            if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    return QString();
}

// Id is written only on success. "-7" is accepted, "+7" fails the character test, and "5-3" or a
// number beyond 64 bits fails the conversion.
bool URLCommandId(const TURLCommand &Command, const QString &Name, qint64 &Id)
{
    const QString text = URLCommandParam(Command, Name).trimmed();
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit() && c != QLatin1Char('-'))
            return false;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok)
        return false;
    Id = v;
    return true;
}
