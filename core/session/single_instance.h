#pragma once
// One clients program per user: a start with "-oneinstance" hands its search or go-to request
// to the copy that already runs and ends before its data module starts anything; without the
// option, or when no running copy answers, the program starts normally and its main window
// reads the request itself.
//
// The running copy listens on a private local socket (win/local_socket.h), one per user. The
// messages keep the window protocol's codes: the question "are you the clients main window"
// (answered 1), then the search flags, the search text and the go-to request as UTF-16 texts.
// Every message is answered before the receiver acts on it, and the sender waits for each
// answer only a short while, so neither a stale socket nor a copy that hangs can hold a start
// up: it then starts normally.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QLocalSocket;

namespace bvxwin {
class TLocalListener;
}

// The message codes: the window messages they stand for.
enum class TInstanceCode : quint32 {
    Question = 1025,  // WM_USER + 1: are you the clients main window?
    SearchFlags = 2,  // WM_COPYDATA 2
    SearchText = 3,   // WM_COPYDATA 3
    GoTo = 4,         // WM_COPYDATA 4: object;specification;identifier;flags
};

// The request a start of the clients program brings on its command line.
struct TInstanceRequest
{
    bool OneInstance = false;
    QString SearchFlags;
    QString SearchText;
    bool HasGoTo = false;
    QString GoToObject;
    QString GoToSpecification;
    QString GoToIdentifier;
    QString GoToFlags;

    // The go-to request as it travels: the four values joined by ";".
    QString GoToText() const;
};

// Reads "-oneinstance", "-search", "-searche" and "-goto" (in any letter case) from the
// arguments after the program's name. The last argument is never read as an option; missing
// values stay empty.
TInstanceRequest ParseInstanceArguments(const QStringList &arguments);

// The go-to request as the main window reads it.
struct TGoToRequest
{
    QString Object;
    QString Specification;
    QString Identifier;
    QString Flags;
};
// Splits the trimmed text at ";" (the flags take the rest of it) and appends ",d" to the flags
// when the object is not "c".
TGoToRequest SplitGoToRequest(const QString &text);

// The wire: a message is "BVXI", the code and the byte count of the text (32 bits each, little
// endian), then the text in UTF-16 with a terminating zero character; an answer is "BVXA" and
// a 32-bit result.
inline constexpr int InstanceHeaderSize = 12;
inline constexpr int InstanceAnswerSize = 8;
QByteArray InstanceMessage(quint32 code, const QString &text);
QByteArray InstanceAnswer(qint32 result);

// The name the clients program listens under.
inline QString ClientsInstanceName() { return QStringLiteral("bxClients"); }
// The socket path of an instance name in the user's runtime folder.
QByteArray InstanceChannelPath(const QString &instanceName);

// How long the sender waits for each answer.
inline constexpr int InstanceAnswerTimeoutMs = 2000;

// Hands the request to the copy listening under the name: the question, then the search flags
// and the search text (also when empty), then the go-to request when there is one. True only
// when the copy answered the question with 1 and took every message.
bool ForwardInstanceRequest(const TInstanceRequest &request, const QString &instanceName = ClientsInstanceName(),
                            int answerTimeoutMs = InstanceAnswerTimeoutMs);

// The start-up step of the clients program, before its application object creates anything:
// reads the request from the arguments (after the program's name) and, with "-oneinstance",
// forwards it. Returns ForwardedToInstance(); the program then ends at once.
bool CheckInstance(const QStringList &arguments, const QString &instanceName = ClientsInstanceName(),
                   int answerTimeoutMs = InstanceAnswerTimeoutMs);
// The request was handed to a running copy and this process is ending; the data module's
// create and destroy handlers do nothing then.
bool ForwardedToInstance();
// The request read by the last CheckInstance.
const TInstanceRequest &InstanceRequest();

// The receiving end in the running clients program; the main window plugs its handlers in.
// Lives on the user-interface thread, whose event loop serves it.
class TInstanceReceiver : public QObject
{
    Q_OBJECT
public:
    explicit TInstanceReceiver(const QString &instanceName = ClientsInstanceName(), QObject *parent = nullptr);
    ~TInstanceReceiver() override;

    // False, with the reason in ErrorString, when another copy of this user listens or the socket
    // cannot be made; a socket left by a copy that died is replaced.
    bool Listen();
    void Close();
    bool IsListening() const;
    QString ErrorString() const { return m_error; }

    // The handlers run from the event loop after the message was answered, in the order the
    // messages came.
    // The question was answered: restore the main window when minimised and bring it to the
    // front (the asking process cannot do that to another's window here).
    std::function<void()> OnRestore;
    // The trimmed search flags, also when empty.
    std::function<void(const QString &flags)> OnSetSearchFlags;
    // The trimmed search text; an empty one is not passed on.
    std::function<void(const QString &text)> OnSetSearchText;
    // A go-to request with an object.
    std::function<void(const TGoToRequest &request)> OnGoToObject;

    static constexpr quint32 MaxMessageBytes = 1u << 20;

private:
    struct TPeer
    {
        QByteArray Buffer;
    };

    void Accept(QLocalSocket *socket);
    void ReadFrom(QLocalSocket *socket);
    void Drop(QLocalSocket *socket);
    void Dispatch(quint32 code, const QString &text);

    QString m_name;
    QString m_error;
    std::unique_ptr<bvxwin::TLocalListener> m_listener;
    std::map<QLocalSocket *, TPeer> m_peers;
};
