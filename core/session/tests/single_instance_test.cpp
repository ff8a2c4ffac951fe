/*
 * Tests how a second start hands its request to the copy already running, over a local socket. The
 * command line is parsed into a request, the sender puts it on the socket as messages and waits
 * for answers, and the receiver calls the window's handlers. The receiver is served by the test's
 * own thread, so senders run on another thread or in a child process while the test keeps handling
 * events. The fixture points the runtime folder at a fresh directory for each test, and raw
 * sockets play the peers that are dead, silent or foreign.
 */
#include <gtest/gtest.h>

#include "wait_for.h"

#include "base/base64.h"
#include "ground/codepage.h"
#include "self_child.h"
#include "session/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <future>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int ChildForwarded = 0;
// Differs from the 1 that Child returns for an unknown mode and from the -1 that the test's start
// helper reports for a crash.
constexpr int ChildStartsNormally = 3;

// "start <arguments...>": a start of the clients program with these arguments; ends as
// forwarded or as a program that goes on starting.
int Child(const QString &mode, const QStringList &args)
{
    if (mode != QLatin1String("start"))
        return 1;
    return CheckInstance(args) ? ChildForwarded : ChildStartsNormally;
}
BVX_TEST_CHILD(Child);

using bvxtest::WaitFor;

// Runs the call on a thread while this one serves the receiver; a call that blocks beyond the
// generous bound fails the test instead of hanging it.
template <typename F>
auto WhileServing(F call)
{
    // The async policy forces a real thread. A deferred call would run only inside get(), and its
    // status would not become ready in the loop below.
    auto run = std::async(std::launch::async, call);
    // A wait of zero seconds just polls, which leaves this thread free to serve the receiver
    // between two looks.
    EXPECT_TRUE(WaitFor([&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000))
        << "the sender hung";
    return run.get();
}

// What the main window was asked to do, in order.
struct TRecorder
{
    QStringList events;

    // The handlers keep a pointer to this recorder, so it has to stay in place for as long as the
    // receiver delivers events.
    void Attach(TInstanceReceiver &r)
    {
        r.OnRestore = [this] { events << QStringLiteral("restore"); };
        r.OnSetSearchFlags = [this](const QString &f) { events << QStringLiteral("flags:") + f; };
        r.OnSetSearchText = [this](const QString &t) { events << QStringLiteral("text:") + t; };
        r.OnGoToObject = [this](const TGoToRequest &g) {
            // The four texts are filled in with one arg() call, so a percent sign inside a value
            // is not taken for a place marker. Empty parts stay visible, as in "goto:c|||".
            events << QStringLiteral("goto:%1|%2|%3|%4").arg(g.Object, g.Specification, g.Identifier, g.Flags);
        };
    }
};

// A socket bound at path that listens but is never served by a receiver of ours.
int RawListener(const QByteArray &path)
{
    // Close-on-exec keeps child processes from inheriting the socket; an inherited copy would hold
    // it open after the test closes its own.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zero-filled, which supplies the ending zero byte. The path must therefore be shorter
    // than sun_path.
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    // bind fails when the name exists, even if nobody listens on it any more.
    unlink(path.constData());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd, 4), 0);
    // The caller closes the descriptor. Closing does not remove the file at path, and the tests
    // use that to leave a dead socket behind.
    return fd;
}

// Reads one message from a raw peer; false at the end of the stream or after a second.
bool ReadMessage(int fd, quint32 &code, QByteArray &data)
{
    // One recv may deliver just part of a message, so it goes on until n bytes are there. For n
    // equal to zero it succeeds at once without touching the socket, as for a message without
    // text.
    auto readExact = [fd](char *p, size_t n) {
        size_t have = 0;
        while (have < n) {
            pollfd pf{fd, POLLIN, 0};
            // The second is counted anew for each piece, not for the message as a whole.
            if (poll(&pf, 1, 1000) <= 0)
                return false;
            const ssize_t got = recv(fd, p + have, n - have, 0);
            // Zero means the peer has closed its end, a negative value an error; both end the
            // reading.
            if (got <= 0)
                return false;
            have += size_t(got);
        }
        return true;
    };
    char header[InstanceHeaderSize];
    if (!readExact(header, sizeof header))
        return false;
    // Both numbers are little-endian whatever the machine: the code at byte 4 and the length of
    // the data at byte 8. The first four bytes are not checked here.
    code = qFromLittleEndian<quint32>(header + 4);
    data.resize(qFromLittleEndian<quint32>(header + 8));
    return readExact(data.data(), size_t(data.size()));
}

class SingleInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Set through the environment so that child processes inherit it and look in the same
        // folder as the test.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
    }
    void TearDown() override { m_dir.reset(); }

    static TInstanceRequest Request(const QStringList &arguments) { return ParseInstanceArguments(arguments); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

TEST(InstanceArguments, ReadsTheRequestsOfTheCommandLine)
{
    // -searche carries both values as ANSI bytes in base64, so Cyrillic text and spaces arrive as
    // one plain argument each.
    const QString encodedFlags = QString::fromLatin1(MimeEncode(ToAnsi(QStringLiteral("фл"))));
    const QString encodedText = QString::fromLatin1(MimeEncode(ToAnsi(QStringLiteral("Иванов Пётр"))));
    struct TCase
    {
        QStringList args;
        bool oneInstance;
        QString flags, text;
        bool hasGoTo;
        QString goTo; // object;specification;identifier;flags
    };
    // These lists begin with the first real argument, not with a program name. -oneinstance counts
    // even in last place, whereas -search and -goto need something after them. Values that are
    // missing at the end stay empty: "-search n" gives the flags n and no text, and "-goto a spec
    // 17" gives "a;spec;17;".
    const TCase cases[] = {
        {{}, false, {}, {}, false, {}},
        {{"-oneinstance"}, true, {}, {}, false, {}},
        {{"-search", "n", "Smith", "-OneInstance"}, true, "n", "Smith", false, {}},
        {{"-SEARCH", "n", "Smith"}, false, "n", "Smith", false, {}},
        {{"-search", "n"}, false, "n", {}, false, {}},
        // The last argument is never an option.
        {{"x", "-search"}, false, {}, {}, false, {}},
        {{"-goto"}, false, {}, {}, false, {}},
        {{"-searche", encodedFlags, encodedText}, false, QStringLiteral("фл"), QStringLiteral("Иванов Пётр"), false, {}},
        {{"-goto", "c"}, false, {}, {}, true, "c;;;"},
        {{"-GoTo", "a", "spec", "17"}, false, {}, {}, true, "a;spec;17;"},
        {{"-goto", "c", "s", "17", "o", "-search", "n", "text"}, false, "n", "text", true, "c;s;17;o"},
        {{"-search", "n", "text", "-goto", "sg", "", "42", "e", "-oneinstance"}, true, "n", "text", true, "sg;;42;e"},
        {{"unknown", "-other", "value"}, false, {}, {}, false, {}},
    };
    for (const TCase &c : cases) {
        const TInstanceRequest r = ParseInstanceArguments(c.args);
        const QString at = c.args.join(QLatin1Char(' '));
        EXPECT_EQ(r.OneInstance, c.oneInstance) << qPrintable(at);
        EXPECT_EQ(r.SearchFlags, c.flags) << qPrintable(at);
        EXPECT_EQ(r.SearchText, c.text) << qPrintable(at);
        EXPECT_EQ(r.HasGoTo, c.hasGoTo) << qPrintable(at);
        if (c.hasGoTo) {
            EXPECT_EQ(r.GoToText(), c.goTo) << qPrintable(at);
        }
    }
}

TEST(InstanceArguments, GoToTextIsSplitAndFlagsMarkedUnlessTheObjectIsAClient)
{
    struct TCase
    {
        QString text;
        QString object, specification, identifier, flags;
    };
    // Outer spaces go first, then the first three semicolons split the text, so in "c;s;1;f;more"
    // the flags are "f;more". Any object other than "c" gets ",d" added: "  sg;x;77;e  " ends with
    // the flags "e,d", and empty flags become ",d".
    const TCase cases[] = {
        {"c;;;", "c", "", "", ""},
        {"c;main;1024;o", "c", "main", "1024", "o"},
        {"  sg;x;77;e  ", "sg", "x", "77", "e,d"},
        {"a;;5;", "a", "", "5", ",d"},
        {"w", "w", "", "", ",d"},
        {"C;;1;", "C", "", "1", ",d"}, // objects are compared as written
        {"c;s;1;f;more", "c", "s", "1", "f;more"},
        {"", "", "", "", ",d"},
        {";s;1;f", "", "s", "1", "f,d"},
    };
    for (const TCase &c : cases) {
        const TGoToRequest r = SplitGoToRequest(c.text);
        EXPECT_EQ(r.Object, c.object) << qPrintable(c.text);
        EXPECT_EQ(r.Specification, c.specification) << qPrintable(c.text);
        EXPECT_EQ(r.Identifier, c.identifier) << qPrintable(c.text);
        EXPECT_EQ(r.Flags, c.flags) << qPrintable(c.text);
    }
}

TEST_F(SingleInstance, RequestReachesTheRunningCopyInOrder)
{
    TInstanceReceiver receiver;
    TRecorder got;
    // The handlers are in place before Listen, so no message can arrive without one to receive it.
    got.Attach(receiver);
    ASSERT_TRUE(receiver.Listen()) << qPrintable(receiver.ErrorString());

    struct TCase
    {
        QStringList args;
        QStringList events;
    };
    // The order is fixed: restore, flags, text, go-to. Outer spaces are removed on the way, " n "
    // becoming "n", and the ",d" mark shows in the go-to of sg but not in that of c.
    const TCase cases[] = {
        // No request: the flags still arrive, empty; the empty text does not.
        {{"-oneinstance"}, {"restore", "flags:"}},
        {{"-oneinstance", "-search", " n ", "  Петров  "}, {"restore", "flags:n", "text:Петров"}},
        {{"-oneinstance", "-goto", "c"}, {"restore", "flags:", "goto:c|||"}},
        {{"-oneinstance", "-search", "n", "x", "-goto", "sg", "s", "42", "e"},
         {"restore", "flags:n", "text:x", "goto:sg|s|42|e,d"}},
        // A go-to without an object goes nowhere.
        {{"-oneinstance", "-goto", "", "s"}, {"restore", "flags:"}},
    };
    for (const TCase &c : cases) {
        // One receiver serves all the cases, so the events of the previous one are dropped first.
        got.events.clear();
        const TInstanceRequest request = Request(c.args);
        EXPECT_TRUE(WhileServing([&] { return ForwardInstanceRequest(request); }));
        // The sender can be finished before the handlers have run, because messages are answered
        // first. The events are therefore waited for and not compared at once.
        ASSERT_TRUE(WaitFor([&] { return got.events.size() >= c.events.size(); }));
        WaitFor([] { return false; }, 50); // nothing more comes
        EXPECT_EQ(got.events, c.events) << qPrintable(c.args.join(QLatin1Char(' ')));
    }
}

TEST_F(SingleInstance, SecondStartHandsOverAndEndsOrStartsWhenNobodyAnswers)
{
    const auto start = [](const QStringList &args) {
        QProcess child;
        // Starts this same test program again, with arguments that lead it to Child instead of the
        // tests.
        child.start(QCoreApplication::applicationFilePath(), bvxtest::ChildArguments(QStringLiteral("start"), args));
        EXPECT_TRUE(child.waitForStarted(10000));
        // Waits by polling, since a blocking wait would stop this thread from serving the receiver
        // that the child is talking to.
        EXPECT_TRUE(WaitFor([&] { return child.state() == QProcess::NotRunning; }, 30000));
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    };
    const QStringList args = {"-goto", "a", "main", "12", "o", "-oneinstance"};
    EXPECT_EQ(start(args), ChildStartsNormally) << "no copy runs";

    {
        TInstanceReceiver receiver;
        TRecorder got;
        got.Attach(receiver);
        ASSERT_TRUE(receiver.Listen()) << qPrintable(receiver.ErrorString());
        EXPECT_EQ(start(args), ChildForwarded);
        // Three events and not four: no search text was given, so none is sent, while the empty
        // flags still arrive.
        EXPECT_TRUE(WaitFor([&] { return got.events.size() == 3; }));
        EXPECT_EQ(got.events, (QStringList{"restore", "flags:", "goto:a|main|12|o,d"}));

        got.events.clear();
        // Without the option the running copy is left alone even though it would answer.
        EXPECT_EQ(start({"-goto", "a", "main"}), ChildStartsNormally) << "without -oneinstance";
        EXPECT_TRUE(got.events.isEmpty());
    }
    // The receiver went away with the block above, so the same arguments find nobody again.
    EXPECT_EQ(start(args), ChildStartsNormally) << "the copy has ended";

    // In this process too: the request is kept for the main window, nothing is forwarded.
    EXPECT_FALSE(CheckInstance({"-oneinstance", "-search", "n", "t"}));
    EXPECT_FALSE(ForwardedToInstance());
    EXPECT_EQ(InstanceRequest().SearchText, QStringLiteral("t"));
}

TEST_F(SingleInstance, StaleOrSilentSocketsNeverHoldTheStartUp)
{
    // The order matters: the kinds from NeverAnswers on get a thread that accepts the connection,
    // chosen below by comparing with >=.
    enum TPeerKind { Stale, NotASocket, NeverAccepts, NeverAnswers, AnswersNo, StopsHalfWay, AnswersJunk };
    const TInstanceRequest request = Request({"-oneinstance", "-search", "n", "t", "-goto", "c", "s", "1", "f"});
    for (const TPeerKind kind : {Stale, NotASocket, NeverAccepts, NeverAnswers, AnswersNo, StopsHalfWay, AnswersJunk}) {
        // A separate name for each kind keeps a leftover socket file from affecting the next
        // round.
        const QString name = QStringLiteral("peer%1").arg(int(kind));
        const QByteArray path = InstanceChannelPath(name);
        int listener = -1;
        std::thread peer;
        QList<quint32> codes; // what reached the peer
        if (kind == NotASocket) {
            QFile f(QFile::decodeName(path));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else {
            listener = RawListener(path);
            if (kind == Stale) {
                // The file stays on disk with no listener behind it, so a connection attempt is
                // refused. NeverAccepts keeps its listener open instead: the system completes the
                // connection, but nobody reads from it.
                close(listener);
                listener = -1;
            }
        }
        if (kind >= NeverAnswers) {
            // listener and codes are shared by reference. The test reads codes only after the
            // join, so the list needs no lock.
            peer = std::thread([&, kind] {
                const int fd = accept(listener, nullptr, nullptr);
                quint32 code = 0;
                QByteArray data;
                // Ends when the sender hangs up or stays silent for a second. NeverAnswers passes
                // through here too and just reads, sending nothing back.
                while (ReadMessage(fd, code, data)) {
                    codes << code;
                    if (kind == AnswersNo)
                        send(fd, InstanceAnswer(0).constData(), InstanceAnswerSize, MSG_NOSIGNAL);
                    else if (kind == StopsHalfWay && codes.size() <= 2)
                        send(fd, InstanceAnswer(1).constData(), InstanceAnswerSize, MSG_NOSIGNAL);
                    else if (kind == AnswersJunk)
                        send(fd, "HTTP/1.1", 8, MSG_NOSIGNAL);
                }
                close(fd);
            });
        }
        EXPECT_FALSE(WhileServing([&] { return ForwardInstanceRequest(request, name, 300); })) << kind;
        // Wakes the peer if it is still waiting in accept because no connection came; otherwise
        // the join below could block.
        if (listener >= 0)
            shutdown(listener, SHUT_RDWR);
        // Must come before the listener is closed, as the thread may still be using that number,
        // and before codes is compared.
        if (peer.joinable())
            peer.join();
        if (listener >= 0)
            close(listener);
        if (kind == AnswersNo) {
            // A "no" to the opening question ends the exchange: nothing of the request itself is
            // sent.
            EXPECT_EQ(codes, QList<quint32>{quint32(TInstanceCode::Question)}) << "another program is passed over";
        }
        if (kind == StopsHalfWay) {
            // The first two messages are answered and the third is not; the sender gives up there
            // and does not send a fourth.
            EXPECT_EQ(codes.size(), 3);
        }
    }
}

TEST_F(SingleInstance, OneReceiverPerUserThatCutsOffJunk)
{
    // Leaves a socket file without a listener, which Listen has to replace instead of taking the
    // name as in use.
    close(RawListener(InstanceChannelPath(ClientsInstanceName()))); // as if a copy had died
    TInstanceReceiver first;
    TRecorder got;
    got.Attach(first);
    ASSERT_TRUE(first.Listen()) << qPrintable(first.ErrorString());
    {
        TInstanceReceiver second;
        EXPECT_FALSE(second.Listen());
        EXPECT_FALSE(second.ErrorString().isEmpty());
    }
    EXPECT_TRUE(first.IsListening()) << "the second did not take the first one's socket";

    QLocalSocket peer;
    peer.connectToServer(QFile::decodeName(InstanceChannelPath(ClientsInstanceName())));
    // Works although peer and receiver share this thread: the system completes the connection
    // before the receiver accepts it.
    ASSERT_TRUE(peer.waitForConnected(5000));
    // A code the window does not know is answered 0 and changes nothing; the connection goes on.
    peer.write(InstanceMessage(99, QStringLiteral("x")) + InstanceMessage(3, QStringLiteral("after")));
    ASSERT_TRUE(WaitFor([&] { return peer.bytesAvailable() >= 2 * InstanceAnswerSize; }));
    // One answer for each message, in order: 0 for code 99, 1 for the known code 3. The second
    // shows that the receiver still found the start of the next message after the unknown one.
    EXPECT_EQ(peer.readAll(), InstanceAnswer(0) + InstanceAnswer(1));
    EXPECT_EQ(got.events, QStringList{"text:after"});
    // A message larger than any request, and noise, end their connection.
    for (const QByteArray &junk : {InstanceMessage(3, QString()).left(8) + QByteArray("\xff\xff\xff\x7f", 4),
                                   QByteArray("GET / HTTP/1.0\r\n\r\n")}) {
        // The first junk has the eight proper opening bytes and then a length of 0x7fffffff, about
        // two billion bytes. It must be turned down by its header, not waited for. The second does
        // not begin like a message at all.
        QLocalSocket bad;
        bad.connectToServer(QFile::decodeName(InstanceChannelPath(ClientsInstanceName())));
        ASSERT_TRUE(bad.waitForConnected(5000));
        bad.write(junk);
        bad.flush();
        EXPECT_TRUE(WaitFor([&] { return bad.state() == QLocalSocket::UnconnectedState; }));
    }
    // After the bad connections the receiver still serves a proper sender.
    EXPECT_TRUE(WhileServing([] { return ForwardInstanceRequest(Request({"-oneinstance"})); }));
}

TEST_F(SingleInstance, AHandlerThatRunsALocalLoopHoldsNobodyUp)
{
    TInstanceReceiver receiver;
    TRecorder got;
    got.Attach(receiver);
    // The search, as a window might, waits in a local loop; the go-to arrives meanwhile.
    receiver.OnSetSearchText = [&](const QString &t) {
        got.events << QStringLiteral("text:") + t;
        QEventLoop loop;
        // The 300 ms spent here are longer than the 200 ms the sender is given, so an answer held
        // back until the handler returned would come too late.
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        got.events << QStringLiteral("text done");
    };
    ASSERT_TRUE(receiver.Listen());
    const TInstanceRequest request = Request({"-oneinstance", "-search", "n", "t", "-goto", "c", "", "5", ""});
    EXPECT_TRUE(WhileServing([&] { return ForwardInstanceRequest(request, ClientsInstanceName(), 200); }))
        << "each message is answered before the window acts on it";
    ASSERT_TRUE(WaitFor([&] { return got.events.contains(QStringLiteral("text done")); }));
    // The go-to stands between "text:t" and "text done": it was delivered from inside the
    // handler's own loop, without waiting for the search to finish.
    EXPECT_EQ(got.events, (QStringList{"restore", "flags:n", "text:t", "goto:c||5|", "text done"}));

    // Closed from inside a handler: the rest of that connection is let go, nothing breaks.
    receiver.OnRestore = [&] { receiver.Close(); };
    got.events.clear();
    // The restore event comes first and closes the receiver, so the messages after it get no
    // answer and the sender reports failure.
    EXPECT_FALSE(WhileServing([&] { return ForwardInstanceRequest(request, ClientsInstanceName(), 200); }));
    EXPECT_FALSE(receiver.IsListening());
}

} // namespace
