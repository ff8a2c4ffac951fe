// The socket layer and the address look-ups against stand-ins on the loopback: a one-shot
// server that answers a query line with scripted bytes, then closes (or stays silent).
#include "statistics/data/host_lookup.h"
#include "statistics/data/net_connection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Gives the socket tests a real peer inside the test process: a thread accepts a single
// connection, takes in the query, sends the prepared bytes and closes. The constructor binds to
// port 0 and reads the assigned port back, so a test can connect as soon as construction returns.
// Line mode stops reading at the first newline; byte mode stops at ExpectBytes, and with the
// default of 0 it answers without reading. ExpectBytes must be set before the client connects,
// since the thread looks at it after accept. Received belongs to the thread until the client has
// seen the answer or the close.
class TOneShotServer
{
public:
    // AAnswer is sent after the first line arrives (or at once when AWaitLine is false); the
    // connection is then closed after AHoldMs milliseconds.
    TOneShotServer(QByteArray AAnswer, int AHoldMs = 0, bool AWaitLine = true)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
        socklen_t l = sizeof sin;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&sin), &l);
        Port = ntohs(sin.sin_port);
        ::listen(m_fd, 1);
        m_thread = std::thread([this, AAnswer, AHoldMs, AWaitLine] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            if (AWaitLine) {
                char ch;
                while (::recv(c, &ch, 1, 0) == 1) {
                    Received += ch;
                    if (ch == '\n')
                        break;
                }
            } else {
                char buf[65536];
                ssize_t n;
                while (Received.size() < ExpectBytes && (n = ::recv(c, buf, sizeof buf, 0)) > 0)
                    Received.append(buf, n);
            }
            ::send(c, AAnswer.constData(), size_t(AAnswer.size()), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(AHoldMs));
            ::close(c);
        });
    }
    // Shutting the listening socket down wakes a thread still blocked in accept, which then
    // returns on the negative descriptor. The join has to come last, because destroying a joinable
    // std::thread terminates the process.
    ~TOneShotServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }

    int Port = 0;
    QByteArray Received;
    qsizetype ExpectBytes = 0;

private:
    int m_fd = -1;
    std::thread m_thread;
};

TEST(TextConnection, ReadsLinesUntilThePeerCloses)
{
    // The answer mixes CR LF, a bare LF, an empty line and a tail with no line end, so one
    // exchange covers the ways a line can finish.
    TOneShotServer srv("first\r\nsecond\n\nlast without end");
    TbuTextConnection c(new TbuTCPConnection, 8192, 0);
    c.Connect(srv.Address());
    c.Writeln(QByteArray("10.0.0.1"));
    EXPECT_EQ(c.ReadLn(), QByteArray("first"));
    EXPECT_EQ(c.ReadLn(), QByteArray("second"));
    EXPECT_EQ(c.ReadLn(), QByteArray(""));
    try {
        // The close arrives while "last without end" is still waiting for its newline. The tail is
        // dropped and the caller gets code 0, the orderly close, not a socket error.
        c.ReadLn();
        FAIL() << "the unterminated line came back";
    } catch (const EConnectionError &e) {
        EXPECT_EQ(e.Code, 0);
        EXPECT_EQ(e.Message(), QStringLiteral("[0] Gracefull disconnect"));
    }
    EXPECT_EQ(srv.Received, QByteArray("10.0.0.1\r\n"));
}

TEST(TextConnection, RefusesOverlongLinesAndBadConnectStrings)
{
    // 3000 characters are over the line limit although they come with a newline, so the refusal
    // rests on the length and not on a missing end.
    TOneShotServer srv(QByteArray(3000, 'x') + "\n");
    TbuTextConnection c(new TbuTCPConnection, 8192, 0);
    c.Connect(srv.Address());
    c.Writeln(QByteArray("q"));
    try {
        c.ReadLn();
        FAIL();
    } catch (const EConnectionError &) {
        FAIL() << "a connection error instead of the line limit";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Line too large."));
    }
    TbuTCPConnection t;
    try {
        t.Connect(QStringLiteral("localhost"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Socket: Invalid ConnectString"));
    }
}

TEST(TCPConnection, SendsInPiecesAndNoticesTheClose)
{
    TOneShotServer srv("done", 0, false);
    srv.ExpectBytes = 50000;
    TbuTCPConnection t;
    std::vector<int> pieces;
    t.SendLog = &pieces;
    t.Connect(srv.Address());
    EXPECT_TRUE(t.GetPeer().endsWith(QStringLiteral(":%1").arg(srv.Port)));
    QByteArray data(50000, 0);
    // The pattern repeats every 251 bytes, which does not divide the piece size (20480 leaves
    // 149), so a repeated or swapped piece would change the data compared at the end.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    EXPECT_EQ(t.Write(data.constData(), int(data.size())), 50000);
    // 50000 bytes go out as 20480 + 20480 + 9040, while Write still reports the total.
    EXPECT_EQ(pieces, (std::vector<int>{20480, 20480, 9040}));
    char buf[16];
    EXPECT_EQ(t.Read(buf, 4), 4);
    ASSERT_TRUE(t.CanRead(5000)); // the close is readable now
    // With false the connection still counts as open even though the close is waiting; with true
    // the socket itself is looked at and the close is noticed.
    EXPECT_TRUE(t.Connected(false));
    EXPECT_FALSE(t.Connected(true));
    EXPECT_EQ(srv.Received, data) << "consecutive bytes";
}

TEST(TCPConnection, ErrorsCarryTheirTableCodes)
{
    int port = 0;
    {
        // Borrows a port that was free a moment ago: once the probe is destroyed nothing listens
        // there, so the next connect is refused.
        TOneShotServer probe("", 0, false);
        port = probe.Port;
        TbuTCPConnection t;
        t.Connect(probe.Address());
    }
    TbuTCPConnection t;
    try {
        t.Connect(QStringLiteral("127.0.0.1:%1").arg(port));
        FAIL();
    } catch (const EConnectionError &e) {
        // The codes are Winsock numbers on this platform too, so ECONNREFUSED is reported as
        // 10061. A number outside the table gets a text that carries the number.
        EXPECT_EQ(e.Code, 10061);
        EXPECT_EQ(e.Message(), QStringLiteral("[10061] Connection refused"));
    }
    EXPECT_EQ(SocketErrorText(11001), QStringLiteral("Host not found"));
    EXPECT_EQ(SocketErrorText(42), QStringLiteral("Not a Winsock error (42)"));
}

TEST(Whois, AnswerThenTheEndOfTheQuery)
{
    // The unterminated third line is lost, as in ReadLn. The finished lines stay in the memo, and
    // the reason for the end follows after an empty line, even for an orderly close.
    TOneShotServer srv("% whois stand-in\nnetname: LOCAL\nunterminated");
    const QString memo = WhoisQuery(srv.Address(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(memo, QStringLiteral("% whois stand-in\nnetname: LOCAL\n\n-- [0] Gracefull disconnect\n"));
    EXPECT_EQ(srv.Received, QByteArray("127.0.0.1\r\n"));
    // Port 43 is added only where the server name brings no port of its own.
    EXPECT_EQ(WhoisConnectString(QStringLiteral("whois.example")), QStringLiteral("whois.example:43"));
    EXPECT_EQ(WhoisConnectString(QStringLiteral("whois.example:4343")), QStringLiteral("whois.example:4343"));
}

TEST(Whois, SilentLongAndRefusedServersEndWithAMessage)
{
    {
        TOneShotServer silent("", 600);
        TWhoisOptions o;
        o.ReadTimeout = 200;
        EXPECT_TRUE(WhoisQuery(silent.Address(), QStringLiteral("1.2.3.4"), o)
                        .endsWith(QStringLiteral("\n-- [10060] Connection timed out\n")));
    }
    {
        TOneShotServer longLine(QByteArray(3000, 'y') + "\n");
        EXPECT_EQ(WhoisQuery(longLine.Address(), QStringLiteral("1.2.3.4")), QStringLiteral("\n-- Line too large.\n"));
    }
    {
        // 200 lines of 101 bytes make 20200 bytes against a limit of 1000. The bound of 1100
        // leaves room for the closing message after the cut.
        QByteArray many;
        for (int i = 0; i < 200; ++i)
            many += QByteArray(100, 'z') + "\n";
        TOneShotServer big(many);
        TWhoisOptions o;
        o.MaxAnswer = 1000;
        const QString memo = WhoisQuery(big.Address(), QStringLiteral("1.2.3.4"), o);
        EXPECT_LE(memo.size(), 1100);
        EXPECT_TRUE(memo.endsWith(QStringLiteral("\n-- Ответ сервера слишком велик\n")));
    }
    int port = 0;
    {
        TOneShotServer gone("", 0, false);
        port = gone.Port;
        TbuTCPConnection t;
        t.Connect(gone.Address());
    }
    EXPECT_EQ(WhoisQuery(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("1.2.3.4")),
              QStringLiteral("\n-- [10061] Connection refused\n"));
}

TEST(ReverseLookup, LoopbackHasAName)
{
    // The name of the loopback differs between machines, so the test asks only for a non-empty
    // one. Text that is no address comes back with Ok false instead of an exception.
    const TReverseLookup r = ReverseLookup(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(r.Ok) << r.Text.toStdString();
    EXPECT_FALSE(r.Text.isEmpty());
    EXPECT_FALSE(ReverseLookup(QStringLiteral("not an address")).Ok);
}

} // namespace
