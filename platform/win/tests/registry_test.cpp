/*
 * Checks TRegistry, which keeps a registry-like tree as folders, with the values of a key in a
 * values.key file. Each test points the home and configuration variables at a temporary folder
 * before it creates a TRegistry, so the user's own settings stay untouched. The binary also serves
 * as its own child process: started with BVX_REGISTRY_CHILD set, it writes values during static
 * initialisation and exits. That lets one test have several processes write to the same key at
 * once.
 */
#include <gtest/gtest.h>

#include "win/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// This must stay above childRun, which uses it while static objects are being initialised; within
// one source file they are initialised in the order of their definitions.
const QString kKey = QStringLiteral("\\Software\\Korvald\\Brovix3\\bxClients\\setup");

// Started as a child of this binary (see ConcurrentProcessesKeepEveryValue): writes its values
// and leaves before any test runs.
const int childRun = [] {
    const QByteArray prefix = qgetenv("BVX_REGISTRY_CHILD");
    if (prefix.isEmpty())
        return 0;
    const int count = qEnvironmentVariableIntValue("BVX_REGISTRY_CHILD_COUNT");
    // An exception that escaped from a static initialiser would end the process through
    // std::terminate, so it is turned into a message and exit code 1. Code 2 means that the key
    // could not be opened; the parent accepts only 0.
    try {
        TRegistry reg;
        if (!reg.OpenKey(kKey, true))
            std::exit(2);
        for (int i = 0; i < count; ++i)
            reg.WriteInteger(QString::fromLatin1(prefix) + QString::number(i), i);
    } catch (const std::exception &e) {
        fprintf(stderr, "child: %s\n", e.what());
        std::exit(1);
    }
    std::exit(0);
}();

// The variables are set for the whole process, so child processes that copy the environment work
// in the same temporary folder.
class Registry : public ::testing::Test
{
protected:
    QTemporaryDir home;
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    }
    // The folder of the key Software\Korvald\Brovix3 itself; keys below it are stored relative to
    // this place.
    QString base() const { return home.filePath("config/Korvald/Brovix3"); }
};

} // namespace

TEST_F(Registry, KeyPathsMapToFoldersThatCannotLeaveTheTree)
{
    // Names are lower-cased, and slashes and leading dots are escaped, so ".." becomes an ordinary
    // folder name. Keys outside the program's own branch go below "%hkcu". No key name can imitate
    // that folder, because a percent sign in a name is itself escaped: x%41 becomes x%2541.
    const struct {
        const char *key, *folder;
    } cases[] = {
        {"\\Software\\Korvald\\Brovix3\\bxClients\\setup", "/bxclients/setup"},
        {"software\\KORVALD\\brovix3", ""},
        {"\\Software\\Korvald\\Brovix3\\..\\..\\..\\etc", "/%2E%2E/%2E%2E/%2E%2E/etc"},
        {"\\Software\\Korvald\\Brovix3\\a/b\\.hidden", "/a%2Fb/%2Ehidden"},
        {"\\Software\\Other\\Клиент", "/%hkcu/software/other/клиент"},
        {"\\Software\\Korvald\\Brovix3\\x%41", "/x%2541"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRegistry::KeyFolder(QString::fromUtf8(c.key)), base() + QString::fromUtf8(c.folder)) << c.key;

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvald\\Brovix3\\a/b", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvald\\Brovix3", false));
    // The folder is called a%2Fb on disk; listing the keys has to undo the escape.
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"a/b"});
}

TEST_F(Registry, TypedValuesSurviveANewInstance)
{
    const QByteArray bytes("\x00\x01\xFF", 3);
    const QDateTime when(QDate(2023, 12, 31), QTime(23, 59, 58, 500));
    {
        // The first instance is destroyed at the end of this block, so whatever the second one
        // reads must come from disk.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger("Count", -42);
        reg.WriteString("Name", QStringLiteral("Клиенты"));
        reg.WriteExpandString("Path", "$HOME/x");
        reg.WriteBinaryData("Blob", bytes);
        // The empty string in the middle must survive, so it cannot be taken for the end of the
        // list.
        reg.WriteMultiString("Lines", {"one", "", "три"});
        reg.WriteFloat("Ratio", 0.1);
        reg.WriteDateTime("When", when);
    }
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\Korvald\\Brovix3\\none", false)) << "no key made without canCreate";
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\korvald\\BROVIX3\\BXCLIENTS\\Setup", false));
    // The path is reported in the caller's spelling, without the leading backslash, although the
    // key was created with other capitals.
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\korvald\\BROVIX3\\BXCLIENTS\\Setup");
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"Count", "Name", "Path", "Blob", "Lines", "Ratio", "When"}));

    EXPECT_EQ(reg.GetDataType("count"), TRegDataType::rdInteger);
    EXPECT_EQ(reg.ReadInteger("COUNT"), -42);
    EXPECT_EQ(reg.GetDataType("Name"), TRegDataType::rdString);
    EXPECT_EQ(reg.ReadString("name"), QStringLiteral("Клиенты"));
    EXPECT_EQ(reg.GetDataType("Path"), TRegDataType::rdExpandString);
    // The text comes back as written: reading an expandable string does not replace the variable.
    EXPECT_EQ(reg.ReadString("Path"), "$HOME/x");
    EXPECT_EQ(reg.GetDataType("Blob"), TRegDataType::rdBinary);
    EXPECT_EQ(reg.ReadBinaryData("Blob"), bytes);
    EXPECT_EQ(reg.GetDataType("Lines"), TRegDataType::rdMultiString);
    EXPECT_EQ(reg.ReadMultiString("Lines"), (QStringList{"one", "", "три"}));
    EXPECT_EQ(reg.GetDataType("Ratio"), TRegDataType::rdBinary);
    // A float is stored as the 8 raw bytes of a double, which is why its type is binary and why
    // 0.1 can be compared exactly.
    EXPECT_EQ(reg.GetDataSize("Ratio"), 8);
    EXPECT_EQ(reg.ReadFloat("Ratio"), 0.1);
    EXPECT_EQ(reg.ReadDateTime("When"), when);
    // Asking for the type or size of a missing value gives an answer, unlike the Read methods,
    // which throw.
    EXPECT_EQ(reg.GetDataType("absent"), TRegDataType::rdUnknown);
    EXPECT_EQ(reg.GetDataSize("absent"), -1);
}

TEST_F(Registry, WrongTypesAndMissingValuesRaise)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("s", "5");
    // Sixteen bytes serve two checks below: too long for a float and too long for the 8-byte
    // buffer.
    reg.WriteBinaryData("b", QByteArray(16, 'x'));
    reg.WriteInteger("i", 1);
    char buf[8];
    EXPECT_THROW(reg.ReadInteger("s"), ERegistryException);
    EXPECT_THROW(reg.ReadString("i"), ERegistryException);
    EXPECT_THROW(reg.ReadFloat("b"), ERegistryException) << "a float is exactly 8 bytes";
    EXPECT_THROW(reg.ReadBinaryData("b", buf, sizeof buf), ERegistryException) << "larger than the buffer";
    EXPECT_THROW(reg.ReadBinaryData("i"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("missing"), ERegistryException);

    // "S" and "s" name the same value, so this replaces the string "5" by the integer 7 and adds
    // no fourth name.
    reg.WriteInteger("S", 7);
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"s", "b", "i"})) << "a value keeps its first spelling";
    EXPECT_EQ(reg.ReadInteger("s"), 7) << "a write may change the type";
    EXPECT_TRUE(reg.DeleteValue("B"));
    EXPECT_FALSE(reg.DeleteValue("b"));
    EXPECT_FALSE(reg.ValueExists("b"));
}

TEST_F(Registry, TwoWritersOfOneKeyKeepEachOthersValues)
{
    TRegistry a, b, reader;
    ASSERT_TRUE(a.OpenKey(kKey, true));
    ASSERT_TRUE(b.OpenKey(kKey, true));
    ASSERT_TRUE(reader.OpenKey(kKey, true));
    // This makes the reader load the key while it is still empty, so the later check fails if it
    // goes on using that state.
    EXPECT_FALSE(reader.ValueExists("x")) << "the reader has looked at the key before the writes";
    a.WriteInteger("x", 1);
    // If a writer saved only the values it knew, this would wipe out x. Each save therefore has to
    // start from what the file holds at that moment.
    b.WriteInteger("y", 2); // b never saw x
    a.WriteInteger("z", 3); // a never saw y
    EXPECT_EQ(reader.GetValueNames(), (QStringList{"x", "y", "z"}));
    EXPECT_EQ(b.ReadInteger("z"), 3) << "a writer sees the other's later save";
    EXPECT_TRUE(a.DeleteValue("y"));
    EXPECT_FALSE(b.ValueExists("y"));
}

TEST_F(Registry, ConcurrentProcessesKeepEveryValue)
{
    constexpr int kEach = 60;
    QList<QProcess *> children;
    for (const char *prefix : {"a", "b", "c"}) {
        auto *p = new QProcess;
        // The copied environment contains the variables set in SetUp, so the children write below
        // the temporary folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BVX_REGISTRY_CHILD", prefix);
        env.insert("BVX_REGISTRY_CHILD_COUNT", QString::number(kEach));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {});
        children << p;
    }
    for (QProcess *p : children) {
        EXPECT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        delete p;
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // The prefixes keep all names distinct, so 3 * 60 = 180 values must be there. Any save that
    // overwrote another process's save would lower the count.
    EXPECT_EQ(reg.GetValueNames().size(), 3 * kEach);
    for (const char *prefix : {"a", "b", "c"})
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(reg.ReadInteger(QString::fromLatin1(prefix) + QString::number(i)), i);
    EXPECT_FALSE(QFile::exists(TRegistry::KeyFolder(kKey) + "/values.key.lock"));
}

TEST_F(Registry, DamagedKeyFileIsKeptAsideAndTheKeyStartsAnew)
{
    TRegistry reg;
    // Opening the key first creates its folder, without which the file below could not be written.
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    const QString file = TRegistry::KeyFolder(kKey) + "/values.key";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    // A damaged file reads as an empty key and raises nothing.
    EXPECT_FALSE(reg.ValueExists("x"));
    reg.WriteInteger("x", 1);
    EXPECT_EQ(reg.ReadInteger("x"), 1);
    QFile aside(file + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
}

TEST_F(Registry, DeleteKeyRemovesSubkeysAndRelativePathsStartAtTheOpenKey)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvald\\Brovix3\\bxPos", true));
    // Without a leading backslash the path continues from the open key, and both missing levels
    // are created in one call.
    ASSERT_TRUE(reg.OpenKey("grid\\columns", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Korvald\\Brovix3\\bxPos\\grid\\columns");
    reg.WriteInteger("w", 10);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvald\\Brovix3\\bxPos", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"grid"});
    // The key is not empty: it holds the subkey columns with the value w, and the whole branch
    // must go.
    EXPECT_TRUE(reg.DeleteKey("grid"));
    EXPECT_TRUE(reg.GetKeyNames().isEmpty());
    EXPECT_FALSE(reg.KeyExists("\\Software\\Korvald\\Brovix3\\bxPos\\grid"));
    EXPECT_FALSE(reg.DeleteKey("\\")) << "the root is not a key to delete";
}
