// A connection over the network reaches only a server that proves who it is: against a server of
// its own that takes TLS alone (tls_server.sh), signed by a test authority.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "oci/oci_error.h"
#include "oci/oci_service.h"
#include "testdb.h"

#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// A port nobody listens on now.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

QString script()
{
    return QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/core/base/tests/tls_server.sh");
}

class TlsServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/bvx-tls-XXXXXX"));
        ASSERT_TRUE(dir->isValid());
        port = freePort();
        ASSERT_NE(port, 0);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(script(), {QStringLiteral("start"), dir->path(), QString::number(port)});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
    static void TearDownTestSuite()
    {
        if (dir) {
            QProcess::execute(script(), {QStringLiteral("stop"), dir->path()});
            dir.reset();
        }
    }

    static QString cert(const char *name) { return dir->path() + QStringLiteral("/certs/") + QLatin1String(name); }

    // A connection as the programs make it: "host/database" and the [server] keys as parameters.
    static std::unique_ptr<TbvxOraConnection> connection(const QString &host, const QString &sslmode,
                                                         const QString &rootcert, bool withPort = true)
    {
        auto c = std::make_unique<TbvxOraConnection>();
        c->Service()->SetReadOnly(true, 0); // a bare server: no schema, no session tables
        c->SetDatabase(host + QStringLiteral("/postgres"));
        c->SetUser(QStringLiteral("postgres"));
        c->SetLoginPrompt(lmNone);
        if (withPort)
            c->SetParamValue(QStringLiteral("port"), QString::number(port));
        c->SetParamValue(QStringLiteral("sslmode"), sslmode);
        c->SetParamValue(QStringLiteral("sslrootcert"), rootcert);
        c->SetParamValue(QStringLiteral("login_timeout"), QStringLiteral("10"));
        // The lock wait is asked of the schema's routines, which a bare server has not.
        c->SetParamValue(QStringLiteral("lock_timeout"), QStringLiteral("0"));
        return c;
    }

    static QString refusal(TbvxOraConnection &c)
    {
        try {
            c.Connect();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return c.Connected() ? QStringLiteral("connected") : QStringLiteral("not connected, no error");
    }

    static bool encrypted(TbvxOraConnection &c)
    {
        return c.Select(QStringLiteral("select ssl::text from pg_stat_ssl where pid = pg_backend_pid()"),
                        static_cast<TbuBindVariables *>(nullptr))
                   .toString()
               == QStringLiteral("true");
    }

    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline quint16 port = 0;
};

} // namespace

TEST(SslModeChoice, NetworkHostsAreVerifiedSocketsAndServicesKeepLibpqDefaults)
{
    qunsetenv("PGSSLMODE");
    qunsetenv("PGHOST");
    struct Case {
        const char *host, *service, *mode, *expected;
    } cases[] = {
        {"db.office.local", "", "", "verify-full"},
        {"10.0.0.5:5433", "", "", "verify-full"},
        {"/var/lib/brovix/run,db.office.local", "", "", "verify-full"},
        {"/var/lib/brovix/run", "", "", ""},
        {"", "", "", ""},
        {"", "brovix", "", ""},
        {"db.office.local", "", "require", "require"},
        {"/var/lib/brovix/run", "", "verify-ca", "verify-ca"},
    };
    for (const Case &c : cases) {
        TOciConnectParams p;
        p.Host = QString::fromLatin1(c.host);
        p.Service = QString::fromLatin1(c.service);
        p.SslMode = QString::fromLatin1(c.mode);
        EXPECT_EQ(EffectiveSslMode(p), QString::fromLatin1(c.expected)) << c.host << " " << c.service;
    }
    // libpq's own setting of the environment decides when the settings name none.
    qputenv("PGSSLMODE", "disable");
    TOciConnectParams p;
    p.Host = QStringLiteral("db.office.local");
    EXPECT_EQ(EffectiveSslMode(p), QString());
    qunsetenv("PGSSLMODE");
}

TEST_F(TlsServer, TheTrustedAuthoritysServerIsReachedEncrypted)
{
    auto c = connection(QStringLiteral("localhost"), QString(), cert("ca.crt"));
    ASSERT_EQ(refusal(*c), QStringLiteral("connected"));
    EXPECT_TRUE(encrypted(*c));
    c->Disconnect();
}

TEST_F(TlsServer, AServerThatCannotProveItsNameIsRefusedWithAClearMessage)
{
    struct Case {
        const char *what, *host, *mode, *rootcert;
    } cases[] = {
        // by default: a certificate of an authority the desktop does not trust
        {"rogue authority", "localhost", "", "rogue.crt"},
        {"rogue authority, verify-ca", "localhost", "verify-ca", "rogue.crt"},
        // the right authority, but the name connected to is not the certificate's
        {"other name", "127.0.0.1", "", "ca.crt"},
        {"no trusted authority at all", "localhost", "", "missing.crt"},
    };
    for (const Case &k : cases) {
        auto c = connection(QString::fromLatin1(k.host), QString::fromLatin1(k.mode), cert(k.rootcert));
        const QString why = refusal(*c);
        EXPECT_FALSE(c->Connected()) << k.what;
        EXPECT_TRUE(why.contains(QStringLiteral("не подтвердил свой сертификат"))) << k.what << ": " << why.toStdString();
    }
}

TEST_F(TlsServer, APlainConnectionIsRefusedByTheServer)
{
    auto c = connection(QStringLiteral("localhost"), QStringLiteral("disable"), QString());
    const QString why = refusal(*c);
    EXPECT_FALSE(c->Connected());
    EXPECT_TRUE(why.contains(QStringLiteral("только соединения с шифрованием"))) << why.toStdString();
}

TEST_F(TlsServer, WithoutAPortLibpqsDefaultDecides)
{
    // Neither the connect string nor the settings name a port: PGPORT does, as for psql.
    const QByteArray old = qgetenv("PGPORT");
    qputenv("PGPORT", QByteArray::number(port));
    auto c = connection(QStringLiteral("localhost"), QString(), cert("ca.crt"), false);
    const QString why = refusal(*c);
    if (old.isEmpty())
        qunsetenv("PGPORT");
    else
        qputenv("PGPORT", old);
    EXPECT_EQ(why, QStringLiteral("connected"));
    EXPECT_EQ(c->ConnectParams().Port, 0);
}
