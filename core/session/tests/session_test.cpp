/*
 * Checks where a session finds its connection string, where it leaves one for later programs, and
 * how settings and arguments set its levels. The fixture gives each test a private home, an ini
 * file and a map that stands behind the secret store; config() builds the global settings store
 * over them and is called before the sessions that read it. Sessions of one test then pass strings
 * to each other through the registry, the shared block or child arguments, while the password
 * travels apart from them. The remaining tests call the command-line and ini lookup functions
 * directly and need no session.
 */
#include <gtest/gtest.h>

#include "memory_secret_store.h"
#include "private_home.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "session/connection_sources.h"
#include "session/session.h"
#include "win/shared_memory.h"

#include "qt_printers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

using bvxtest::MemorySecretStore;

// A session whose connection a test can set, as a successful connect would.
class TestSession : public TBrovix3Connection
{
public:
    using TBrovix3Connection::TBrovix3Connection;
    // Hands over a connection that is not opened, so no server is needed. From here on the session
    // has connStr as its last string, which ChooseConnectionString and ChildConnectionArguments
    // then work from.
    void Connected(const QString &connStr)
    {
        SetConnection(std::make_unique<TbvxOraConnection>(), connStr, crConnected);
    }
};

// The scans search the files under the home for these bytes, so the text must not occur there for
// any other reason.
const QString kSecret = QStringLiteral("S3cr-et!pw");

class Session : public ::testing::Test
{
protected:
    QTemporaryDir home;
    QString iniPath;
    // Lives in the fixture rather than in the store, so passwords outlast a store and a test can
    // look at what was saved.
    QHash<QString, QString> secrets;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        iniPath = home.filePath("bxtest.ini");
    }
    // Runs after the test body, when the sessions declared there are already gone.
    void TearDown() override { FreeGlobalConfig(); }

    // A fresh settings store over the ini text, as a program start makes it.
    TGlobalConfig &config(const QByteArray &ini)
    {
        QFile f(iniPath);
        // config() may run several times in one test. Truncate keeps the tail of a longer earlier
        // text from staying behind a shorter new one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
        f.close();
        TGlobalConfig &cfg = CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxTest"));
        cfg.SetSecretStore(std::make_unique<MemorySecretStore>(secrets));
        // Comes after the file is written and closed, so the sections are set up over the complete
        // text.
        RegisterStandardSections(cfg, iniPath);
        return cfg;
    }

    // Every file under the test's home that holds the bytes.
    QStringList filesHolding(const QByteArray &bytes)
    {
        QStringList hits;
        // Without Hidden the iterator would leave out dot files and not enter dot folders, and a
        // password written there would go unnoticed.
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes))
                hits << path;
        }
        return hits;
    }
};

// Each source holds a different string, so the result tells which one won. The order is command
// line, shared block, registry, ini settings.
TEST_F(Session, SourcesAreTriedInOrder)
{
    const QString cmdA = QStringLiteral("pg://cmd_a@db_a");
    const QString cmdB = QStringLiteral("pg://cmd_b@db_b");
    const QString shared = QStringLiteral("pg://shared@db_s");
    const QString registry = QStringLiteral("pg://reg@db_r");
    const QByteArray iniKeys = "mode=pg\nhost=db_i\nuser=ini\n";
    const QString fromIni = QStringLiteral("pg://ini@db_i");

    struct Case
    {
        const char *name;
        QStringList args;
        bool holder;      // another program holds the shared block with its string
        int sharedRead;
        bool hasRegistry; // "LastConnect" is set
        int registryRead;
        QString expected;
    };
    const QStringList encodedB{QStringLiteral("-cse"), EncodeConnectionString(cmdB)};
    // Between -cs and -cse the one that stands first wins, whichever kind it is. An option without
    // a value counts as absent, so "prog -cs" falls through to the shared block. With shared_read
    // and registry_read both 0 the search ends at the ini keys, although the block and LastConnect
    // are filled.
    const Case cases[] = {
        {"-cs before -cse", QStringList{"prog", "-cs", cmdA} + encodedB, true, 1, true, 1, cmdA},
        {"-cse before -cs", QStringList{"prog"} + encodedB + QStringList{"-CS", cmdA}, true, 1, true, 1, cmdB},
        {"option as last argument ignored", {"prog", "-cs"}, true, 1, true, 1, shared},
        {"shared block", {"prog"}, true, 1, true, 1, shared},
        {"shared block not held", {"prog"}, false, 1, true, 1, registry},
        {"shared_read off", {"prog"}, true, 0, true, 1, registry},
        {"registry_read off", {"prog"}, true, 0, true, 0, fromIni},
        {"no LastConnect", {"prog"}, false, 1, false, 1, fromIni},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray ini = "[server]\n" + iniKeys + "shared_read=" + QByteArray::number(c.sharedRead) +
                               "\nregistry_read=" + QByteArray::number(c.registryRead) + "\n";
        TGlobalConfig &cfg = config(ini);
        // The cases share one home, so a LastConnect written by the previous case would still be
        // found here.
        cfg.DeleteKey("last_login", "LastConnect");
        if (c.hasRegistry)
            cfg.WriteString("last_login", "LastConnect", EncodeConnectionString(registry));
        // The block can be read while somebody holds it. Declared before session, the holder
        // outlives it and is let go at the end of each round.
        std::unique_ptr<TSharedMemory> holder;
        if (c.holder) {
            holder = std::make_unique<TSharedMemory>(SharedLoginInfoName(), SharedLoginInfoSize, false);
            holder->WriteStr(EncodeConnectionString(shared));
        }
        TestSession session(c.args);
        EXPECT_EQ(session.ChooseConnectionString(), c.expected);
        // None of the ini texts sets a port, so the parameter is empty rather than some default
        // number.
        EXPECT_EQ(session.ParamValue("port"), "");
    }
}

TEST_F(Session, ReconnectKeepsTheLastStringAndFirstConnectFillsParams)
{
    config("[server]\nmode=pg\nhost=db_i\nuser=ini\nport=5433\nfetchrows=50\n");
    TestSession session({"prog", "-cs", "pg://cmd@db"});
    // Has to precede the first ChooseConnectionString, since that call fills the parameters and
    // application_id is taken from this name.
    session.SetApplicationName("bxClients");
    EXPECT_EQ(session.ChooseConnectionString(), "pg://cmd@db");
    // The string came from the command line, yet the other ini keys of the section are still taken
    // over as parameters.
    EXPECT_EQ(session.ParamValue("port"), "5433");
    EXPECT_EQ(session.ParamValue("fetchrows"), "50");
    EXPECT_EQ(session.ParamValue("application_id"), "bxClients");
    EXPECT_EQ(session.ParamValue("string_mode"), "UTF8");
    session.Connected("pg://earlier@db0");
    // After a connect the last string wins even over -cs, so a reconnect returns to the same
    // database.
    EXPECT_EQ(session.ChooseConnectionString(), "pg://earlier@db0");
}

TEST_F(Session, SavedStringsCarryNoPassword)
{
    TGlobalConfig &cfg = config("[server]\nregistry_write=1\nshared_write=1\nregistry_read=1\nshared_read=1\n");
    const QString full = QStringLiteral("pg://alice:") + kSecret + QStringLiteral("@db1");
    // Held by a pointer because the shared block goes away with this session, and the test needs
    // to end it halfway through.
    auto writer = std::make_unique<TestSession>(QStringList{"prog"});
    writer->Connected(full);
    writer->SaveConnectionString(full);

    EXPECT_EQ(DecodeConnectionString(cfg.ReadString("last_login", "LastConnect", "")), "pg://alice@db1");
    EXPECT_EQ(ReadSharedConnectionString(), "pg://alice@db1");
    // The scan sees both the registry file and the shared block...
    EXPECT_EQ(filesHolding(EncodeConnectionString("pg://alice@db1").toLatin1()).size(), 2);
    // ...and neither holds the password, plain or encoded.
    EXPECT_EQ(filesHolding(kSecret.toLatin1()), QStringList());
    EXPECT_EQ(filesHolding(kSecret.toLatin1().toBase64()), QStringList());
    EXPECT_EQ(filesHolding(EncodeConnectionString(full).toLatin1().left(16)), QStringList());
    // Shows that the password was stored and not just dropped; the sessions below depend on it.
    ASSERT_FALSE(secrets.isEmpty());

    // The next program finds the string in the shared block and the password in the secret store.
    TestSession next({"prog"});
    // writer is still alive here, so the shared block is found. The password is put back between
    // user and host, which gives the full string again.
    EXPECT_EQ(next.ChooseConnectionString(), full);
    writer.reset();
    // With the block gone, the registry gives the same.
    TestSession later({"prog"});
    EXPECT_EQ(later.ChooseConnectionString(), full);
}

TEST_F(Session, ChildArgumentsCarryNoPassword)
{
    config("[server]\n");
    const QString full = QStringLiteral("pg://bob:") + kSecret + QStringLiteral("@db2");
    TestSession parent({"prog"});
    // Without a connection there is nothing to pass on, so the list is empty and not a -cs with an
    // empty value.
    EXPECT_TRUE(parent.ChildConnectionArguments().isEmpty());
    parent.Connected(full);
    const QStringList args = parent.ChildConnectionArguments();
    EXPECT_EQ(args, (QStringList{"-cs", "pg://bob@db2"}));
    EXPECT_FALSE(args.join(' ').contains(kSecret));

    TestSession child(QStringList{"child"} + args);
    // The ini section is empty and the arguments lack the password, so the child can only get it
    // from the secret store it shares with the parent.
    EXPECT_EQ(child.ChooseConnectionString(), full);
}

// A program started from another one's "Запуск" menu where no desktop secret store runs: the
// password comes through the pipe it inherited, read once and closed; the command line has only
// the descriptor's number.
TEST_F(Session, AChildWithoutASecretStoreTakesThePasswordFromItsInheritedPipe)
{
    TGlobalConfig &cfg = config("[server]\n");
    cfg.SetSecretStore(nullptr);
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const QByteArray secret = kSecret.toUtf8();
    // Written before anybody reads: a short secret fits into the pipe's buffer, so the call does
    // not block. Closing the write end afterwards lets the reader meet the end of the data.
    ASSERT_EQ(::write(channel[1], secret.constData(), size_t(secret.size())), ssize_t(secret.size()));
    ::close(channel[1]);
    const QStringList args{"child", "-lp0", "-cs", "pg://bob@db2", "-pwfd", QString::number(channel[0])};
    EXPECT_FALSE(args.join(' ').contains(kSecret));
    TestSession child(args);
    const QString full = QStringLiteral("pg://bob:") + kSecret + QStringLiteral("@db2");
    EXPECT_EQ(child.ChooseConnectionString(), full);
    // fcntl fails with -1 on a closed descriptor. The system gives freed numbers out again, so
    // this is checked right after the first choice.
    EXPECT_EQ(::fcntl(channel[0], F_GETFD), -1) << "the pipe stays open";
    // A reconnect asks again: the same password, nothing read twice.
    EXPECT_EQ(child.ChooseConnectionString(), full);
    // The parent's password is for the parent's string only.
    TestSession other({"child", "-pwfd", QString::number(channel[0])});
    // The number passed here is already closed and there is no -cs, so a password could appear
    // only if the process had remembered it for the wrong string.
    EXPECT_FALSE(other.ChooseConnectionString().contains(kSecret));
}

TEST(ConnectionSources, PasswordDescriptorOption)
{
    // The option's case does not matter. Descriptor 2 is a standard stream and is refused like a
    // value that is no number or is missing, each giving -1. In the list that begins with -pwfd
    // the option stands in the program name's place and is not read.
    const struct {
        QStringList args;
        int fd;
    } cases[] = {
        {{"prog", "-pwfd", "7"}, 7},  {{"prog", "-PWFD", "12"}, 12}, {{"prog", "-pwfd", "2"}, -1},
        {{"prog", "-pwfd", "x"}, -1}, {{"prog", "-pwfd"}, -1},       {{"-pwfd", "7"}, -1},
        {{"prog"}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandLinePasswordDescriptor(c.args), c.fd) << c.args.join(' ').toStdString();
}

TEST_F(Session, NoSecretStoreMeansNoPasswordKept)
{
    TGlobalConfig &cfg = config("[server]\nregistry_write=1\nregistry_read=1\n");
    cfg.SetSecretStore(nullptr);
    const QString full = QStringLiteral("pg://carol:") + kSecret + QStringLiteral("@db3");
    TestSession session({"prog"});
    session.SaveConnectionString(full);
    EXPECT_EQ(filesHolding(kSecret.toLatin1()), QStringList());
    // libpq's password file or the login prompt supplies it.
    TestSession next({"prog"});
    // The registry string is still used: user and host survive, and just the password is absent.
    EXPECT_EQ(next.ChooseConnectionString(), "pg://carol@db3");
}

TEST_F(Session, LongStringReachesTheRegistryOnly)
{
    TGlobalConfig &cfg = config("[server]\nregistry_write=1\nshared_write=1\n");
    // 7 characters and 800 more make 807, which is 1076 in base64 and so above the 1023 asserted
    // below.
    const QString full = QStringLiteral("pg://u@") + QString(800, QLatin1Char('d'));
    ASSERT_GE(EncodeConnectionString(full).size(), 1023);
    TestSession session({"prog"});
    session.SaveConnectionString(full);
    EXPECT_EQ(DecodeConnectionString(cfg.ReadString("last_login", "LastConnect", "")), full);
    // A string too long for the block is left out whole, not cut, so a reader gets an empty string
    // instead of half an address.
    EXPECT_EQ(ReadSharedConnectionString(), QString());
}

TEST_F(Session, ConstructionSettingsAndCommandLineLevels)
{
    // The ini sets sqllog to 3, and -s2 overrides it. hintslog has no argument in either list, so
    // its value comes through unchanged.
    config("[server]\nkeepconnect=2\nreselectafterpost=1\n[debug]\nsqllog=3\nhintslog=1\n");
    {
        TestSession first({"prog", "-s2", "-d"});
        EXPECT_EQ(first.SQLLogLevel(), 2);
        EXPECT_EQ(first.DebugLevel(), 1);
        EXPECT_EQ(first.LogHintsLevel(), 1);
        // The ini's 2 comes out as 5, so keepconnect is not taken over literally, whereas the
        // values set by call below, 0 and 7, are kept as given.
        EXPECT_EQ(first.KeepConnection(), 5u);
        EXPECT_TRUE(first.Database()->AlwaysReselectAfterPost());
        EXPECT_FALSE(first.Database()->AlwaysReselectBeforeEdit());
        // The standard calculated kinds are there before any metadata is read.
        EXPECT_NE(first.Database()->FindCalcFieldDef(QStringLiteral("personname")), nullptr);
        EXPECT_EQ(first.UserInfo()->ID, -1);
        EXPECT_EQ(first.SharedMemName(), "BVX_SHARED_LOGIN_INFO3");
        first.SetKeepConnection(0);
        EXPECT_EQ(first.KeepConnection(), 0u);
        first.SetKeepConnection(7);
        EXPECT_EQ(first.KeepConnection(), 7u);

        // -search begins like the -s option, but -s4 stands after it and decides the level. -dx
        // still counts as debug level 1.
        TestSession second({"prog", "-search", "-dx", "-s4"});
        EXPECT_EQ(second.SQLLogLevel(), 4); // later arguments win
        EXPECT_EQ(second.DebugLevel(), 1);
        // A later session does not take over the role of the current one while the first is alive.
        EXPECT_EQ(CurrentConnection(), &first);
    }
    EXPECT_EQ(CurrentConnection(), nullptr);
}

TEST(ConnectionSources, LoginPromptOption)
{
    // The first option decides, so -lp2 is not considered, and the second minus belongs to the
    // number: -1.
    EXPECT_EQ(CommandLineLoginPrompt({"prog", "-lp-1", "-lp2"}, 0), -1);
    // Without a usable number the option means 1, not the default passed in; -lpx below is treated
    // alike.
    EXPECT_EQ(CommandLineLoginPrompt({"prog", "-LP"}, 0), 1);
    EXPECT_EQ(CommandLineLoginPrompt({"prog", "-lpx"}, 0), 1);
    EXPECT_EQ(CommandLineLoginPrompt({"-lp3", "-cs", "x"}, 7), 7); // the program's name is no option
}

TEST(ConnectionSources, InvalidBase64IsSkippedNotFatal)
{
    // The exclamation marks are outside the base64 alphabet and are skipped, so the rest decodes
    // as if they were absent.
    EXPECT_EQ(DecodeConnectionString(EncodeConnectionString("pg://u@d") + "!!"), "pg://u@d");
    // Nothing is left of "***" after skipping, and the result is an empty string.
    EXPECT_EQ(CommandLineConnectionString({"prog", "-cse", "***"}), QString());
}

TEST(ConnectionSources, IniFileOnlyFromExecutableOrConfigFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    dir.mkpath("bin");
    dir.mkpath("config/Korvald/Brovix3");
    dir.mkpath("cwd");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    // Just a path: the program file is not created, so the lookup works from the name and folder
    // alone.
    const QString exe = dir.filePath("bin/bxClients");
    auto touch = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // The working folder belongs to the whole process. It is put back at the end, before root
    // removes the folder it points into.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.filePath("cwd"));
    touch(dir.filePath("cwd/bxClients.ini"));
    // The decoy ini now lies both in the current folder and on PATH, so a lookup through either
    // would show up as a non-empty result.
    qputenv("PATH", dir.filePath("cwd").toUtf8());
    EXPECT_EQ(FindIniFile(exe), QString());
    EXPECT_EQ(FindIniFile("bxClients"), QString()); // a bare name never means the current folder

    touch(dir.filePath("config/Korvald/Brovix3/bxClients.ini"));
    EXPECT_EQ(FindIniFile(exe), dir.filePath("config/Korvald/Brovix3/bxClients.ini"));
    touch(dir.filePath("bin/bxClients.ini"));
    // Both files exist by now, and the one beside the executable comes before the one in the
    // configuration folder.
    EXPECT_EQ(FindIniFile(exe), dir.filePath("bin/bxClients.ini"));
    QDir::setCurrent(saved);
}

} // namespace
