/*
 * Checks the debug channel from its byte format up to live local sockets. The tests without a
 * fixture cover how a line is encoded, how a byte stream is cut into frames and which peers are
 * let in. The fixture tests run senders and receivers against each other in one process, inside a
 * private runtime folder. Received frames come in through callbacks that fill local containers, so
 * a test first waits with WaitFor until the expected count is there and only then looks at the
 * contents.
 */
#include <gtest/gtest.h>

#include "wait_for.h"

#include "ground/codepage.h"
#include "win/debug_channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QtEndian>
#include <QTemporaryDir>
#include <QThread>

#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using bvxtest::WaitFor;

// A socket bound at path that listens but is never served.
int DeafListener(const QByteArray &path)
{
    // The descriptor belongs to the caller. Closing it does not remove the socket file at path,
    // and the tests use that to imitate a receiver that died.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroing the whole address supplies the 0 byte after the path, because the copy below takes
    // only path.size() bytes.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    // bind fails with EADDRINUSE when a file already exists at the path, even if nobody listens on
    // it. The result of unlink is ignored since a missing file is the normal case.
    unlink(path.constData());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // The kernel completes connections up to the backlog by itself, so a client can connect and
    // start writing although nobody has called accept.
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
}

// Gives each test an empty runtime folder of its own, so fixed channel names such as "single"
// cannot meet a socket of another test or of a running program. The variable has to be set before
// the test body builds its first channel path.
class DebugChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
    }
    void TearDown() override { m_dir.reset(); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

TEST(DebugFrames, LineDataAndTextInBothForms)
{
    struct Case
    {
        QString text;
        bool wide;
        qsizetype size; // cbData
    };
    // Sizes count the terminator: wide "abc" is (3 + 1) * 2 = 8, the 11 characters of the Russian
    // text take 11 + 1 = 12 bytes in the 8-bit form, and the two lines with their CR LF are 14
    // characters, so (14 + 1) * 2 = 30.
    const Case cases[] = {
        {QString(), true, 2},
        {QString(), false, 1},
        {QStringLiteral("abc"), true, 8},
        {QStringLiteral("Привет, мир"), false, 12},
        {QStringLiteral("line 1\r\nline 2"), true, 30},
    };
    for (const Case &c : cases) {
        TDbgFrame frame;
        // Text() decodes Data by DataForm, so both must be set from the same flag.
        frame.DataForm = c.wide ? 1 : 0;
        frame.Data = DbgLineData(c.text, c.wide);
        EXPECT_EQ(frame.Data.size(), c.size) << qPrintable(c.text);
        EXPECT_EQ(frame.Text(), c.text);
    }
    // The explicit length 2 takes in the literal's own closing 0 byte, which stands for the
    // terminator that DbgLineData adds.
    EXPECT_EQ(DbgLineData(QStringLiteral("Ж"), false), QByteArray("\xC6", 2)) << "CP1251";
    EXPECT_EQ(DbgLineData(QStringLiteral("a中b"), false), QByteArray("a?b", 4)) << "what the code page lacks";

    TDbgFrame cut;
    cut.DataForm = 0;
    cut.Data = QByteArray("ab\0cd", 5);
    EXPECT_EQ(cut.Text(), QStringLiteral("ab")) << "read up to the terminator, whatever the size says";
    cut.DataForm = 1;
    // Read as 16-bit little-endian units this is a, b, 0, c. The zero high byte of "a" must not
    // end the text; only a whole zero unit does.
    cut.Data = QByteArray("a\0b\0\0\0c\0", 8);
    EXPECT_EQ(cut.Text(), QStringLiteral("ab"));
}

TEST(DebugFrames, StreamIsCutIntoFramesHoweverItArrives)
{
    TDbgFrame a;
    a.SenderHandle = 0x1A2B;
    a.SenderCaption = QStringLiteral("bxClients — Клиенты");
    // DataForm keeps its default in this frame although the data is wide, so the check on "first"
    // below also holds the default to the wide form.
    a.Data = DbgLineData(QStringLiteral("first"), true);
    // A frame without caption or data between two full ones: if the reader misjudged its length,
    // the third frame would not be found.
    TDbgFrame b;
    b.Kind = TDbgFrameKind::Activate;
    TDbgFrame c;
    c.DataForm = 0;
    // This value needs 48 bits, so it would come back changed if the handle were cut to 32 bits
    // anywhere on the way.
    c.SenderHandle = 0xFFFFFFFFFFFFull;
    c.Data = DbgLineData(QStringLiteral("третья"), false);
    const QByteArray stream = DbgEncodeFrame(a) + DbgEncodeFrame(b) + DbgEncodeFrame(c);

    TDbgFrameReader reader;
    std::vector<TDbgFrame> got;
    // Feeding single bytes puts a break at every possible place, inside numbers, caption and data
    // alike. Next must therefore keep what it has and report no frame until the last byte is in.
    for (char byte : stream) {
        reader.Feed(QByteArray(1, byte));
        TDbgFrame f;
        while (reader.Next(f) == TDbgFrameReader::HaveFrame)
            got.push_back(f);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].SenderHandle, 0x1A2Bu);
    EXPECT_EQ(got[0].SenderCaption, a.SenderCaption);
    EXPECT_EQ(got[0].Text(), QStringLiteral("first"));
    EXPECT_EQ(got[1].Kind, TDbgFrameKind::Activate);
    EXPECT_EQ(got[2].DataForm, 0u);
    EXPECT_EQ(got[2].SenderHandle, 0xFFFFFFFFFFFFull);
    EXPECT_EQ(got[2].Text(), QStringLiteral("третья"));

    TDbgFrameReader junk;
    // These are 18 bytes, fewer than the 24 that reach the end of the length field patched below,
    // so the reader has to reject a wrong beginning without waiting for more.
    junk.Feed("GET / HTTP/1.1\r\n\r\n");
    TDbgFrame f;
    EXPECT_EQ(junk.Next(f), TDbgFrameReader::Bad);

    QByteArray huge = DbgEncodeFrame(a);
    // Offset 20 holds the data length as a 32-bit little-endian number. It is set one above the
    // limit, and left(24) stops right behind it, so the reader has nothing but the length to judge
    // by. The offset must follow the frame layout if that changes.
    qToLittleEndian<quint32>(TDbgFrameReader::MaxDataBytes + 1, huge.data() + 20);
    TDbgFrameReader tooBig;
    tooBig.Feed(huge.left(24));
    EXPECT_EQ(tooBig.Next(f), TDbgFrameReader::Bad) << "refused before it is buffered";
}

TEST(DebugPeer, OnlyKnownPeersOfOurOwnUser)
{
    struct Case
    {
        bool known;
        uid_t peer;
        uid_t own;
        bool allowed;
    };
    // The rule is tested with plain numbers because a test cannot switch users. Only a known peer
    // with exactly our own id passes; being root on either side gives no exception.
    const Case cases[] = {
        {true, 1000, 1000, true},
        {true, 1001, 1000, false},
        {true, 0, 1000, false}, // root is another user too
        {true, 1000, 0, false},
        {false, 1000, 1000, false}, // unknown credentials
    };
    for (const Case &c : cases)
        EXPECT_EQ(DbgPeerAllowed(c.known, c.peer, c.own), c.allowed) << c.known << ' ' << c.peer << ' ' << c.own;

    // Both ends of a socketpair belong to this process, so the kernel reports our own user id for
    // the peer.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(DbgPeerIsSameUser(pair[0]));
    close(pair[0]);
    close(pair[1]);
    EXPECT_FALSE(DbgPeerIsSameUser(-1));
    const int notUnix = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_FALSE(DbgPeerIsSameUser(notUnix)) << "an unconnected socket has no peer";
    close(notUnix);
}

TEST_F(DebugChannel, WithoutReceiverNothingIsSent)
{
    TDbgChannelSender sender(QStringLiteral("nobody"));
    EXPECT_FALSE(sender.ReceiverExists());
    EXPECT_FALSE(sender.Send(QStringLiteral("lost")));

    // A socket file left behind by a receiver that died is no receiver either.
    TDbgChannelSender stale(QStringLiteral("died"));
    // The sender was built before this socket file appeared, so it must look for the receiver when
    // asked and not rely on what it found in its constructor. With the listener closed the file
    // remains, but connecting to it is refused.
    const int fd = DeafListener(DbgChannelPath(QStringLiteral("died")));
    close(fd);
    EXPECT_FALSE(stale.ReceiverExists());
    EXPECT_FALSE(stale.Send(QStringLiteral("lost")));
}

TEST_F(DebugChannel, ReceiverThatDoesNotReadNeverHoldsTheSenderUp)
{
    // One that never accepts, and one that accepts but neither answers nor reads.
    for (const bool accepts : {false, true}) {
        const QString name = accepts ? QStringLiteral("deaf") : QStringLiteral("asleep");
        const int listener = DeafListener(DbgChannelPath(name));
        std::thread acceptor;
        int accepted = -1;
        if (accepts)
            acceptor = std::thread([&] { accepted = accept(listener, nullptr, nullptr); });

        auto run = std::async(std::launch::async, [&] {
            TDbgChannelSender sender(name);
            EXPECT_TRUE(sender.ReceiverExists());
            // At one byte a character or more, 200 such lines are at least 50 MiB, far beyond what
            // socket buffers take, so the sender is sure to meet a full connection.
            const QString big(256 * 1024, QLatin1Char('x'));
            int taken = 0;
            for (int i = 0; i < 200; ++i)
                taken += sender.Send(big) ? 1 : 0;
            // How many lines are accepted before the sender starts refusing depends on buffer
            // sizes, so the test asks only for more than none.
            EXPECT_GT(taken, 0);
            // Leaving gives up on what the receiver would not take.
        });
        // A sender that blocks would never get here; a generous bound, not a speed goal.
        ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready) << accepts;
        // get() rethrows here whatever exception ended the sender's thread.
        run.get();
        // The join must come before accepted is read, since the other thread writes it. Closing
        // the connection only now also means that the sender faced a silent peer throughout, not
        // one that hung up.
        if (acceptor.joinable())
            acceptor.join();
        if (accepted >= 0)
            close(accepted);
        close(listener);
    }
}

TEST_F(DebugChannel, LinesArriveWithSenderInTheFormTheReceiverAsked)
{
    for (const bool wide : {true, false}) {
        TDbgChannelReceiver receiver(QStringLiteral("TfrmDebugIt"));
        // The form and the callback are set before Listen, so no sender can connect while the
        // receiver is half configured.
        receiver.SetAcceptWide(wide);
        std::vector<TDbgFrame> lines;
        receiver.OnLine = [&](const TDbgFrame &f) { lines.push_back(f); };
        ASSERT_TRUE(receiver.Listen()) << qPrintable(receiver.ErrorString());

        struct stat st;
        ASSERT_EQ(stat(DbgChannelPath(QStringLiteral("TfrmDebugIt")).constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // The mask removes the file type bits. Mode 0600 lets only the owner connect.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const QStringList sent = {QStringLiteral("select * from clients"), QStringLiteral("Ошибка: нет связи"),
                                  QString(), QStringLiteral("two\nlines")};
        // From a thread, as senders may be.
        auto done = std::async(std::launch::async, [&] {
            TDbgChannelSender sender(QStringLiteral("TfrmDebugIt"));
            sender.SetSender(0xBEEF, QStringLiteral("bxBilling"));
            for (const QString &s : sent)
                EXPECT_TRUE(sender.Send(s));
            // A sender that is destroyed gives up what is still unsent, so it must wait here until
            // everything has gone out.
            EXPECT_TRUE(sender.WaitIdle(10000));
        });
        // The receiver lives on this thread, so the wait goes through WaitFor. A plain done.get()
        // would stop the thread that has to take the lines while the sender sits in WaitIdle.
        ASSERT_TRUE(WaitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        ASSERT_TRUE(WaitFor([&] { return lines.size() == size_t(sent.size()); })) << lines.size();
        for (int i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(lines[size_t(i)].Text(), sent[i]);
            EXPECT_EQ(lines[size_t(i)].DataForm, wide ? 1u : 0u);
            EXPECT_EQ(lines[size_t(i)].SenderHandle, 0xBEEFu);
            EXPECT_EQ(lines[size_t(i)].SenderCaption, QStringLiteral("bxBilling"));
        }
        EXPECT_EQ(lines[2].Data.size(), wide ? 2 : 1) << "an empty line is one terminator";
        EXPECT_EQ(lines[1].Data, wide ? DbgLineData(sent[1], true) : ToAnsi(sent[1]) + QByteArray(1, '\0'));
    }
}

TEST_F(DebugChannel, OneReceiverPerNameAndALeftOverSocketIsReplaced)
{
    const QString name = QStringLiteral("single");
    close(DeafListener(DbgChannelPath(name))); // as if a receiver had died
    {
        TDbgChannelReceiver first(name);
        ASSERT_TRUE(first.Listen()) << qPrintable(first.ErrorString());
        TDbgChannelReceiver second(name);
        // The refusal has to come from the live receiver, not from the mere presence of a socket
        // file, since the first one has just replaced a dead file under the same name.
        EXPECT_FALSE(second.Listen());
        EXPECT_FALSE(second.ErrorString().isEmpty());
        EXPECT_TRUE(first.IsListening()) << "the second did not take the first one's socket";
        TDbgChannelSender sender(name);
        EXPECT_TRUE(sender.ReceiverExists());
    }
    // The first receiver went out of scope with the block above, so the name is free again.
    TDbgChannelReceiver later(name);
    EXPECT_TRUE(later.Listen()) << qPrintable(later.ErrorString());
}

TEST_F(DebugChannel, SenderFindsAReceiverStartedAnew)
{
    const QString name = QStringLiteral("restarted");
    TDbgChannelSender sender(name);
    std::vector<QString> got;
    auto receiver = std::make_unique<TDbgChannelReceiver>(name);
    receiver->OnLine = [&](const TDbgFrame &f) { got.push_back(f.Text()); };
    ASSERT_TRUE(receiver->Listen());
    ASSERT_TRUE(sender.Send(QStringLiteral("one")));
    ASSERT_TRUE(WaitFor([&] { return got.size() == 1; }));

    // The new receiver is constructed before the assignment destroys the old one. That is harmless
    // because it takes the name only in Listen, called after the old one is gone.
    receiver = std::make_unique<TDbgChannelReceiver>(name);
    receiver->SetAcceptWide(false);
    // The form is appended as a digit, so "two" received in the 8-bit form is stored as "two0".
    receiver->OnLine = [&](const TDbgFrame &f) { got.push_back(f.Text() + QString::number(f.DataForm)); };
    ASSERT_TRUE(receiver->Listen());
    WaitFor([] { return false; }, 100); // let the old connection's end reach the sender
    EXPECT_TRUE(sender.Send(QStringLiteral("two")));
    ASSERT_TRUE(WaitFor([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], QStringLiteral("two0")) << "the new receiver's form is asked again";
}

TEST_F(DebugChannel, ActivateReachesARunningReceiverAndJunkIsCutOff)
{
    EXPECT_FALSE(DbgActivateReceiver(QStringLiteral("none")));

    TDbgChannelReceiver receiver(QStringLiteral("front"));
    int activations = 0;
    std::vector<QString> lines;
    receiver.OnActivate = [&] { ++activations; };
    receiver.OnLine = [&](const TDbgFrame &f) { lines.push_back(f.Text()); };
    ASSERT_TRUE(receiver.Listen());
    EXPECT_TRUE(DbgActivateReceiver(QStringLiteral("front")));
    // A true result above says only that the request was sent; the callback runs later, on this
    // thread.
    ASSERT_TRUE(WaitFor([&] { return activations == 1; }));

    // A peer that sends something else is dropped; the others go on.
    QLocalSocket junk;
    junk.connectToServer(QFile::decodeName(DbgChannelPath(QStringLiteral("front"))));
    ASSERT_TRUE(junk.waitForConnected(5000));
    junk.write("not a frame at all, just noise");
    junk.flush();
    EXPECT_TRUE(WaitFor([&] { return junk.state() == QLocalSocket::UnconnectedState; }));

    TDbgChannelSender sender(QStringLiteral("front"));
    EXPECT_TRUE(sender.Send(QStringLiteral("still here")));
    // A count of exactly one also shows that the noise was not delivered as a line.
    ASSERT_TRUE(WaitFor([&] { return lines.size() == 1; }));
    EXPECT_EQ(lines[0], QStringLiteral("still here"));
}

} // namespace
