/*
 * Exercises a settings store whose sections are backed by a registry key, an ini file or memory,
 * with a cache in front and passwords kept apart in a secret store. The fixture points the home
 * and config folders at a temporary directory before a store is made, so the key files land there
 * and vanish with it. Several tests build a second store over the same root, because the first one
 * would answer from its cache and only a new one shows what was really saved. Others open the key
 * directly for the same reason.
 */
#include <gtest/gtest.h>

#include "memory_secret_store.h"

#include "base/global_config.h"
#include "win/registry.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kRoot = QStringLiteral("\\Software\\Korvald\\Brovix3\\bxTest");

// The Qt message handler is a plain function pointer and cannot carry state, so the captured texts
// go to a global list that SetUp empties.
QStringList g_messages;
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_messages << msg;
}

using FakeSecretStore = bvxtest::MemorySecretStore;

// gtest builds a new fixture object for each test, so every test starts with an empty home and no
// key or ini file carries over.
class Settings : public ::testing::Test
{
protected:
    QTemporaryDir home;
    QString iniPath;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        // No desktop session: the keychain has no secret service to reach.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
        iniPath = home.filePath("brovix.ini");
        g_messages.clear();
    }
    // The handler is process-wide: left in place, it would go on swallowing the messages of later
    // tests. A null pointer brings back Qt's own handler.
    void TearDown() override { qInstallMessageHandler(nullptr); }

    void writeIni(const QByteArray &content)
    {
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Everything the settings left on disk.
    QByteArray allFiles()
    {
        QByteArray all;
        // The hidden flag matters for folders as well as files: without it the iterator would not
        // enter a dot folder, and a password written there would go unnoticed.
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            all += readFile(it.next());
        return all;
    }
    TRegistry &openKey(TRegistry &reg, const QString &key)
    {
        // The second argument lets a missing key be created. The object stays on that key until
        // the next OpenKey, so a test can chain one call here and go on using reg afterwards.
        EXPECT_TRUE(reg.OpenKey(key, true));
        return reg;
    }
};

} // namespace

TEST_F(Settings, StandardSectionsOfAProgram)
{
    writeIni("[server]\nhost=db1\nport=5432\n[debug]\nsqllog=abc\n[servers_list]\nmain=db1\nspare=db2\n");
    const QByteArray iniBefore = readFile(iniPath);
    // Installed before the sections are registered, because the ini path is reported during that
    // call.
    qInstallMessageHandler(captureMessages);
    TGlobalConfig cfg(kRoot);
    RegisterStandardSections(cfg, iniPath);
    EXPECT_TRUE(g_messages.contains("ini file: " + iniPath));

    // A key the file lacks: the first default is cached and outlives later defaults.
    EXPECT_EQ(cfg.ReadInteger("server", "retry_count", 3), 3);
    // Section and value names ignore case, so this finds the cached 3 and not its own default of
    // 5.
    EXPECT_EQ(cfg.ReadInteger("SERVER", "RETRY_COUNT", 5), 3);

    EXPECT_EQ(cfg.ReadInteger("server", "port", 0), 5432);
    QStringList lines;
    cfg.ReadSection("servers_list", lines);
    EXPECT_EQ(lines, (QStringList{"main=db1", "spare=db2"})) << "loaded in file order";

    // The program sees its own writes, the file never changes.
    cfg.WriteString("server", "host", "db9");
    EXPECT_EQ(cfg.ReadString("server", "host", ""), "db9");
    // The cached number goes away, so the next read falls back to the file, which still says 5432.
    cfg.DeleteKey("server", "port");
    EXPECT_EQ(cfg.ReadInteger("server", "port", 0), 5432) << "the delete reached the cache only";
    cfg.ClearSection("servers_list");
    cfg.ReadSection("servers_list", lines);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(readFile(iniPath), iniBefore);

    // A loaded text that is no number fails loudly; an uncached ini read would give the default.
    EXPECT_THROW(cfg.ReadInteger("debug", "sqllog", 0), EConvertError);

    // A section's path is the file for an ini section and the key for a registry section; a name
    // that was not registered gives an empty text.
    EXPECT_EQ(cfg.GetSectionPath("server"), iniPath);
    EXPECT_EQ(cfg.GetSectionPath("last_login"), QString(BrovixRegistryKey));
    EXPECT_EQ(cfg.GetSectionPath("nowhere"), QString());

    // "setup" lives below the program's key, "last_login" in the suite's own key.
    cfg.WriteInteger("setup", "edVolumeFormat", 2);
    cfg.WriteString("last_login", "LastConnect", "bob@db1");
    // Reads the keys directly and not through cfg, whose cache would return both values even if
    // they had never been saved.
    TRegistry reg;
    EXPECT_EQ(openKey(reg, kRoot + "\\setup").ReadInteger("edVolumeFormat"), 2);
    EXPECT_EQ(openKey(reg, QString(BrovixRegistryKey)).ReadString("LastConnect"), "bob@db1");

    // Names clash without regard to case: "server" is already registered by the standard sections.
    // The message quotes the spelling passed in, not the registered one.
    try {
        cfg.RegisterSection("Server", stMemory, {});
        FAIL() << "registered twice";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "[GlobalConfig] Section already exists (\"Server\")");
    }
}

// With no path the server section still works: reads give the caller's default, and a write is
// visible to later reads through the cache.
TEST_F(Settings, NoIniFileGivesDefaults)
{
    qInstallMessageHandler(captureMessages);
    TGlobalConfig cfg(kRoot);
    RegisterStandardSections(cfg, QString());
    EXPECT_TRUE(g_messages.contains("ini file not found"));
    EXPECT_EQ(cfg.ReadString("server", "host", "localhost"), "localhost");
    cfg.WriteString("server", "host", "x"); // cache only, nothing to fail
    EXPECT_EQ(cfg.ReadString("server", "host", ""), "x");
}

TEST_F(Settings, CacheRules)
{
    TGlobalConfig cfg(kRoot);

    // A registry value that is missing is not cached, unlike an ini key.
    EXPECT_EQ(cfg.ReadInteger("setup", "n", 3), 3);
    EXPECT_EQ(cfg.ReadInteger("setup", "n", 5), 5);
    EXPECT_THROW(cfg.RegisterSection("setup", stRegistry, soLoadAll), Exception) << "made on the fly by the read";

    // Booleans are the lowest byte of an integer.
    cfg.WriteInteger("setup", "b256", 256);
    cfg.WriteInteger("setup", "b2", 2);
    EXPECT_FALSE(cfg.ReadBoolean("setup", "b256", true));
    EXPECT_TRUE(cfg.ReadBoolean("setup", "b2", false));
    EXPECT_TRUE(cfg.ReadBoolean("setup", "none", true));

    // Value equal to the default: deleted from the key and the cache.
    cfg.WriteInteger("setup", "five", 5);
    // The last argument is the default. Writing 5 with a default of 5 removes the value saved one
    // line earlier, while "a" with a default of "b" further down is stored as usual.
    cfg.WriteInteger("setup", "five", 5, 5);
    TRegistry reg;
    EXPECT_FALSE(openKey(reg, kRoot + "\\setup").ValueExists("five"));
    EXPECT_FALSE(cfg.ValueExists("setup", "five"));
    cfg.WriteString("setup", "s", "a", "b");
    EXPECT_TRUE(cfg.ValueExists("setup", "s"));

    // Memory sections live in the cache alone.
    cfg.RegisterSection("mem", stMemory, {});
    EXPECT_FALSE(cfg.ValueExists("mem", "v"));
    cfg.WriteFloat("mem", "v", 1.5);
    EXPECT_TRUE(cfg.ValueExists("mem", "v"));
    // A value keeps no fixed type for its reader: the number comes back as text, with a point as
    // the decimal mark.
    EXPECT_EQ(cfg.ReadString("mem", "v", ""), "1.5");
    EXPECT_FALSE(cfg.ValueExists("nosuch", "v"));

    // A read-only section takes nothing, not even into the cache.
    cfg.RegisterSection("ro", stMemory, soReadOnly);
    cfg.WriteInteger("ro", "v", 1);
    EXPECT_FALSE(cfg.ValueExists("ro", "v"));

    // The cache hides later changes by other programs; a section without one sees them.
    openKey(reg, kRoot + "\\shared").WriteInteger("v", 1);
    cfg.RegisterSection("shared", stRegistry, {});
    // Both sections reach the same key: "shared" by its default place below the root, "live" by
    // the explicit path. Only "live" goes without a cache.
    cfg.RegisterSection("live", stRegistry, soNoHash | soAliasOnly, kRoot + "\\shared");
    EXPECT_EQ(cfg.ReadInteger("shared", "v", 0), 1);
    EXPECT_EQ(cfg.ReadInteger("live", "v", 0), 1);
    reg.WriteInteger("v", 2);
    // Still 1, because the read three lines up put the value into the cache before the key was
    // changed.
    EXPECT_EQ(cfg.ReadInteger("shared", "v", 0), 1);
    EXPECT_EQ(cfg.ReadInteger("live", "v", 0), 2);
    QStringList lines;
    // The listing comes from the cache, so an uncached section lists nothing although its key
    // holds a value.
    cfg.ReadSection("live", lines);
    EXPECT_TRUE(lines.isEmpty());
    // A new store starts with an empty cache and so picks up the 2 from the key.
    TGlobalConfig other(kRoot);
    EXPECT_EQ(other.ReadInteger("shared", "v", 0), 2);
}

TEST_F(Settings, ReadSectionListsWhatTheCacheHolds)
{
    TRegistry reg;
    openKey(reg, kRoot + "\\grid");
    reg.WriteInteger("a", 1);
    reg.WriteString("b", "two");
    reg.WriteBinaryData("c", "\x01");
    reg.WriteInteger("d", 4);

    TGlobalConfig cfg(kRoot);
    cfg.RegisterSection("grid", stRegistry, {});
    // Without soLoadAll the cache fills value by value: this read brings in d and the write below
    // adds e, while a and b stay unlisted because nobody asked for them.
    cfg.ReadInteger("grid", "d", 0);
    cfg.WriteString("grid", "e", "new");
    QStringList lines;
    cfg.ReadSection("grid", lines);
    EXPECT_EQ(lines, (QStringList{"d=4", "e=new"}));

    // This store loads the whole key when the section is registered. It finds e too, since the
    // first store wrote it through to the key.
    TGlobalConfig all(kRoot);
    all.RegisterSection("grid", stRegistry, soLoadAll);
    all.ReadSection("grid", lines);
    EXPECT_EQ(lines, (QStringList{"a=1", "b=two", "d=4", "e=new"})) << "binary values are not loaded";

    // With the second argument true the key itself is emptied as well, including a, b and c, which
    // this store never read.
    cfg.ClearSection("grid", true);
    EXPECT_TRUE(openKey(reg, kRoot + "\\grid").GetValueNames().isEmpty());
    cfg.ReadSection("grid", lines);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(Settings, TypedValuesSeenByANewStore)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(8, 30, 15));
    // The length is given because the first byte is zero; taken as a C string, the blob would have
    // length 0.
    const QByteArray blob("\x00\xAB\x10", 3);
    writeIni("");
    // One writer serves both kinds of section, so the loop below can demand the same results from
    // the registry and from the ini file.
    auto write = [&](TGlobalConfig &cfg, const QString &section) {
        cfg.WriteInteger(section, "int", -7);
        cfg.WriteBoolean(section, "bool", true);
        cfg.WriteString(section, "str", QStringLiteral("Абонент"));
        cfg.WriteFloat(section, "float", 2.25);
        cfg.WriteDateTime(section, "date", when);
        cfg.WriteDateTimeV(section, "datev", QVariant(when));
        cfg.WriteVariant(section, "var", QVariant(12));
        cfg.WriteBinaryData(section, "blob", blob.constData(), int(blob.size()));
        cfg.WriteStrings(section, "list", {"first", "", QStringLiteral("третья")});
    };
    {
        // The inner block destroys this store before the next one is made, so what is read below
        // can come only from the key and the ini file, not from a cache.
        TGlobalConfig cfg(kRoot);
        cfg.RegisterSection("ini", stIniFile, {}, iniPath);
        write(cfg, "setup");
        write(cfg, "ini");
    }
    TGlobalConfig cfg(kRoot);
    cfg.RegisterSection("ini", stIniFile, {}, iniPath);
    for (const QString section : {"setup", "ini"}) {
        SCOPED_TRACE(section.toStdString());
        EXPECT_EQ(cfg.ReadInteger(section, "int", 0), -7);
        EXPECT_TRUE(cfg.ReadBoolean(section, "bool", false));
        EXPECT_EQ(cfg.ReadString(section, "str", ""), QStringLiteral("Абонент"));
        EXPECT_EQ(cfg.ReadFloat(section, "float", 0), 2.25);
        EXPECT_EQ(cfg.ReadDateTime(section, "date", QDateTime()), when);
        EXPECT_EQ(cfg.ReadDateTimeV(section, "datev"), QVariant(when));
        // A variant is saved as text, so the integer 12 comes back as the string "12" and its
        // original type is lost.
        EXPECT_EQ(cfg.ReadVariant(section, "var"), QVariant(QStringLiteral("12")));
        char buf[8] = {};
        // The result is the number of bytes stored, 3, although the buffer has room for 8.
        EXPECT_EQ(cfg.ReadBinaryData(section, "blob", buf, sizeof buf), 3);
        EXPECT_EQ(QByteArray(buf, 3), blob);
        QStringList list;
        // The empty string in the middle counts as an item of its own; were it dropped, or taken
        // as the end of the list, the count would not be 3.
        EXPECT_EQ(cfg.ReadStrings(section, "list", list), 3);
        EXPECT_EQ(list, (QStringList{"first", "", QStringLiteral("третья")}));
        // The list still holds three strings from the read above, so this also shows that a
        // missing value empties the caller's list.
        EXPECT_EQ(cfg.ReadStrings(section, "nolist", list), 0);
        EXPECT_TRUE(list.isEmpty());
    }
    // The key file keeps the types, not just texts.
    TRegistry reg;
    openKey(reg, kRoot + "\\setup");
    EXPECT_EQ(reg.GetDataType("int"), TRegDataType::rdInteger);
    EXPECT_EQ(reg.GetDataType("bool"), TRegDataType::rdInteger);
    // The registry has no floating-point type, so the number is kept as raw bytes. A date is
    // binary too, in 8 bytes.
    EXPECT_EQ(reg.GetDataType("float"), TRegDataType::rdBinary);
    EXPECT_EQ(reg.GetDataSize("date"), 8);
    EXPECT_EQ(reg.GetDataType("list"), TRegDataType::rdMultiString);
    EXPECT_EQ(cfg.ReadString("setup", "blob", ""), "00,AB,10") << "binary read as text";
    // The loop above has already read this value as text, so the cache holds the text and
    // converting it fails. The new store below has no such entry: it goes to the key and meets a
    // value of the wrong type, hence the other exception.
    EXPECT_THROW(cfg.ReadInteger("setup", "str", 0), EConvertError) << "the cached text";
    TGlobalConfig uncached(kRoot);
    EXPECT_THROW(uncached.ReadFloat("setup", "str", 0), ERegistryException);
    EXPECT_THROW(uncached.ReadInteger("setup", "str", 0), ERegistryException);
    EXPECT_EQ(uncached.ReadDateTime("setup", "str", when.addDays(1)), when.addDays(1))
        << "a date read that fails gives the default";
    // The default differs from the one in the read before. Had that one been cached, this would
    // return a date one day too late.
    EXPECT_EQ(uncached.ReadDateTime("setup", "str", when), when) << "and caches nothing";
}

TEST_F(Settings, VariantsAndNullDates)
{
    TGlobalConfig cfg(kRoot);
    EXPECT_FALSE(cfg.ReadVariant("setup", "v").isValid()) << "unassigned when missing";
    // QVariant::fromValue(nullptr) is valid but null and is stored as an empty text. The plain
    // QVariant() written further down is invalid and deletes the value instead.
    cfg.WriteVariant("setup", "v", QVariant::fromValue(nullptr));
    const QVariant null = cfg.ReadVariant("setup", "v");
    EXPECT_TRUE(null.isValid() && null.isNull()) << "null for an empty text";
    cfg.WriteVariant("setup", "v", QVariant());
    EXPECT_FALSE(cfg.ValueExists("setup", "v"));
    cfg.WriteVariant("setup", "f", QVariant(0.5));
    EXPECT_EQ(cfg.ReadString("setup", "f", ""), "0.5");

    EXPECT_TRUE(cfg.ReadDateTimeV("setup", "d").isNull());
    cfg.WriteDateTime("setup", "d", QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    // A null date removes the value written one line earlier, as an unassigned variant does.
    cfg.WriteDateTimeV("setup", "d", QVariant::fromValue(nullptr));
    EXPECT_FALSE(cfg.ValueExists("setup", "d"));
    // Lies before 30 December 1899, day zero of Delphi's date numbers. In that form the fraction
    // is the time of day even when the number is negative: -1.25 means 29 December at 06:00, and
    // plain arithmetic would land on the wrong time.
    cfg.WriteDateTime("setup", "old", QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // Read by a new store, so the date has to survive the trip through its saved form and not just
    // the cache.
    TGlobalConfig fresh(kRoot);
    EXPECT_EQ(fresh.ReadDateTime("setup", "old", QDateTime()), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST_F(Settings, BinaryStreams)
{
    TGlobalConfig cfg(kRoot);
    QBuffer src;
    src.setData("skipDATA");
    src.open(QIODevice::ReadOnly);
    // Only what follows the position is written: the 4 bytes "DATA", without "skip".
    src.seek(4);
    cfg.WriteBinaryStream("setup", "s", src);
    EXPECT_EQ(src.pos(), 4) << "a memory stream keeps its position";

    QBuffer dst;
    dst.setData("ab");
    dst.open(QIODevice::ReadWrite);
    // The bytes read go in at the current position, here the end, so "ab" in front of them must
    // stay untouched.
    dst.seek(2);
    EXPECT_EQ(cfg.ReadBinaryStream("setup", "s", dst), 4);
    EXPECT_EQ(dst.data(), QByteArray("abDATA"));
    EXPECT_EQ(dst.pos(), 2) << "the caller reads the bytes from where it stood";
    EXPECT_EQ(dst.readAll(), QByteArray("DATA"));
    EXPECT_EQ(cfg.ReadBinaryStream("setup", "none", dst), 0);

    src.seek(src.size());
    // The position is at the end, so there are 0 bytes to write. With the last argument true, that
    // removes the value stored above.
    cfg.WriteBinaryStream("setup", "s", src, true);
    EXPECT_FALSE(cfg.ValueExists("setup", "s")) << "nothing left after the position: deleted";
    cfg.WriteBinaryData("setup", "e", nullptr, 0, true);
    EXPECT_FALSE(cfg.ValueExists("setup", "e"));

    // Binary writes to a section protected against external writes do nothing at all.
    cfg.RegisterSection("ext", stRegistry, soExternalReadOnly);
    cfg.WriteBinaryData("ext", "b", "x", 1);
    cfg.WriteStrings("ext", "l", {"x"});
    EXPECT_FALSE(cfg.ValueExists("ext", "b"));
    EXPECT_FALSE(cfg.ValueExists("ext", "l"));
}

TEST_F(Settings, PasswordsGoToTheSecretStoreOnly)
{
    writeIni("[server]\nhost=db1\n");
    // The map lives outside the stores and is shared with both fake secret stores, so it plays the
    // part of a keychain that outlasts one run of the program.
    QHash<QString, QString> secrets;
    {
        TGlobalConfig cfg(kRoot);
        cfg.SetSecretStore(std::make_unique<FakeSecretStore>(secrets));
        RegisterStandardSections(cfg, iniPath);
        cfg.WritePassword("last_login", "Password", QStringLiteral("s3cr3t-пароль"), "");
        cfg.WritePassword("setup", "p", "x", "");  // a one-character name
        cfg.WritePassword("setup", "", "empty-name", "");
        EXPECT_EQ(cfg.ReadPassword("setup", "never", "dflt"), "dflt");
    }
    // An entry's name is the section's path, a backslash and the value's name, all in lower case.
    // That is why the read of "LAST_LOGIN" and "password" below finds what was written as
    // "last_login" and "Password".
    EXPECT_EQ(secrets.value(QString(BrovixRegistryKey).toLower() + "\\password"), QStringLiteral("s3cr3t-пароль"));
    EXPECT_EQ(secrets.value(kRoot.toLower() + "\\setup\\p"), "x");
    EXPECT_FALSE(allFiles().contains("s3cr3t")) << "no password in a key or ini file";
    // Six bytes make two whole base64 groups, so the encoding of the full password would begin
    // with exactly these eight characters, with no padding to spoil the match.
    EXPECT_FALSE(allFiles().contains(QStringLiteral("s3cr3t").toUtf8().toBase64()));

    TGlobalConfig cfg(kRoot);
    cfg.SetSecretStore(std::make_unique<FakeSecretStore>(secrets));
    RegisterStandardSections(cfg, iniPath);
    EXPECT_EQ(cfg.ReadPassword("LAST_LOGIN", "password", ""), QStringLiteral("s3cr3t-пароль"));
    EXPECT_EQ(cfg.ReadPassword("setup", "p", ""), "x");
    EXPECT_EQ(cfg.ReadPassword("setup", "", ""), "empty-name");
    cfg.WritePassword("setup", "p", "d", "d");
    EXPECT_FALSE(secrets.contains(kRoot.toLower() + "\\setup\\p")) << "the default deletes";
    EXPECT_EQ(cfg.ReadPassword("setup", "p", "d"), "d");

    // Sections whose writes stay in the program keep a password in memory, out of every listing.
    cfg.WritePassword("server", "password", "inmem", "");
    cfg.RegisterSection("mem", stMemory, {});
    cfg.WritePassword("mem", "pw", "inmem2", "");
    EXPECT_EQ(cfg.ReadPassword("server", "password", ""), "inmem");
    EXPECT_EQ(cfg.ReadPassword("mem", "pw", ""), "inmem2");
    QStringList lines;
    cfg.ReadSection("server", lines);
    EXPECT_FALSE(lines.join(' ').contains("inmem"));
    EXPECT_FALSE(secrets.values().contains("inmem"));
    // Clearing a section drops its in-memory password too, although no listing ever showed it.
    cfg.ClearSection("mem");
    EXPECT_EQ(cfg.ReadPassword("mem", "pw", ""), "");
}

TEST_F(Settings, WithoutASecretStoreNothingIsKept)
{
    qInstallMessageHandler(captureMessages);
    TGlobalConfig cfg(kRoot); // the keychain, with no session bus to reach it
    cfg.WritePassword("last_login", "Password", "s3cr3t", "");
    EXPECT_EQ(cfg.ReadPassword("last_login", "Password", ""), "");
    EXPECT_EQ(cfg.ReadPassword("last_login", "Password", "dflt"), "dflt");
    // The write and the two reads together log one message, and that message must not give away
    // the password.
    ASSERT_EQ(g_messages.size(), 1);
    EXPECT_TRUE(g_messages[0].contains("not kept")) << g_messages[0].toStdString();
    EXPECT_FALSE(g_messages[0].contains("s3cr3t"));
    EXPECT_FALSE(allFiles().contains("s3cr3t"));

    TKeychainSecretStore keychain;
    EXPECT_FALSE(keychain.WriteSecret("k", "v"));
    EXPECT_FALSE(keychain.LastError().isEmpty());
    // Starts with an old text to show that a failed read empties the variable, so a caller cannot
    // mistake what was there for the stored secret.
    QString v = "old";
    EXPECT_FALSE(keychain.ReadSecret("k", v));
    EXPECT_TRUE(v.isEmpty());
}

// GlobalConfig() gives null before the store is created and again after it is freed, so callers
// must be ready for null, and the reference taken here must not be used after FreeGlobalConfig.
TEST_F(Settings, TheProcessStore)
{
    EXPECT_EQ(GlobalConfig(), nullptr);
    TGlobalConfig &cfg = CreateGlobalConfig(kRoot);
    EXPECT_EQ(GlobalConfig(), &cfg);
    EXPECT_EQ(cfg.RootPath(), kRoot);
    FreeGlobalConfig();
    EXPECT_EQ(GlobalConfig(), nullptr);
}

TEST_F(Settings, AKeyThatCannotBeMadeGivesDefaultsAndTakesNoWrites)
{
    // A plain file where the config folder should be: no key folder can be made below it.
    QFile blocker(home.filePath("config"));
    // SetUp made this path the XDG_CONFIG_HOME folder. Opening for writing creates the file, and
    // it stays on disk after the close.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TGlobalConfig cfg(kRoot);
    cfg.WriteInteger("setup", "n", 1);
    EXPECT_EQ(cfg.ReadInteger("setup", "n", 7), 7) << "not even the cache took the write";
    EXPECT_FALSE(cfg.ValueExists("setup", "n"));

    // Uncached ini reads of a text that is no number give the default, where a loaded one raises.
    writeIni("[debug]\nsqllog=abc\n");
    cfg.RegisterSection("debug", stIniFile, {}, iniPath);
    // Registered without soLoadAll, so the read goes to the file itself and no text is waiting in
    // the cache to fail the conversion.
    EXPECT_EQ(cfg.ReadInteger("debug", "sqllog", 4), 4);
}
