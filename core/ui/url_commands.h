#pragma once
// URL commands from another process of the same user, the receiving end. Each program that
// runs listens on a private local socket in the user's runtime folder named after the program
// ("url" channel; mode 0600, the peer's user checked); the handshake keeps the two window
// messages of the form library: the question (code 2) is answered 1 when the program takes
// commands now and the asking connection is remembered; the command text (code 3, the "copy
// data" with identifier 3) from that same connection is answered 1 when it is for this program,
// and only then, after the answer is sent, carried out. The wire is that of the single-instance
// channel (session/single_instance.h).

#include "base/url_command.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace bvxwin {
class TLocalSocketClaim;
}

// The value of a parameter (first of that name, compared without regard to case); empty when
// absent. Surrounding double quotes are removed.
QString URLCommandParam(const TURLCommand &Command, const QString &Name);
// An id parameter: true only for a whole decimal number that fits 64 bits. URL commands are
// outside input (web links start them): ids go on as numbers to bind, never as text.
bool URLCommandId(const TURLCommand &Command, const QString &Name, qint64 &Id);

enum class TURLCommandCode : quint32 {
    Question = 2, // UrlCommandMessage with 2: do you take URL commands?
    Command = 3,  // the copy-data message with identifier 3: the command text
};

class TURLCommandReceiver : public QObject
{
    Q_OBJECT
public:
    explicit TURLCommandReceiver(const QString &ProgramName, QObject *Parent = nullptr);
    ~TURLCommandReceiver() override;

    bool Listen();
    void Close();
    bool IsListening() const;
    QString ErrorString() const { return FError; }
    // The socket path of a program's channel.
    static QByteArray ChannelPath(const QString &ProgramName);

    // The program's answers; all must be set.
    std::function<bool()> CanTake;      // no modal window, a main window, not terminating
    std::function<bool()> Supports;     // SupportsURLCommands
    std::function<bool(const QString &Text, TURLCommand &Command)> IsForMe;
    std::function<void(const TURLCommand &Command)> Process; // runs guarded, after the answer

private:
    void AcceptConnections();
    void ReadFrom(QLocalSocket *Socket);
    void Drop(QLocalSocket *Socket);
    qint32 Answer(QLocalSocket *Socket, quint32 Code, const QString &Text, TURLCommand &Command);

    QString FName;
    QString FError;
    std::unique_ptr<QLocalServer> FServer;
    std::unique_ptr<bvxwin::TLocalSocketClaim> FClaim;
    std::map<QLocalSocket *, QByteArray> FPeers;
    QLocalSocket *FLastSender = nullptr; // FLastBvxMsgSender
};
