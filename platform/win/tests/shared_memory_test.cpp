/*
 * Runs TSharedMemory through its life inside one process, between threads and between processes,
 * checking text, sizes, file modes and the mutex. The fixture points XDG_RUNTIME_DIR at a
 * temporary folder before the first block is made, and child processes inherit that variable, so
 * both sides find the same block by name. A child is this same executable started again with the
 * arguments that lead to Child; it reports by lines on stdout and by its exit code. Tests that
 * change the environment put it back for those that follow.
 */
#include <gtest/gtest.h>

#include "ground/exceptions.h"
#include "self_child.h"
#include "win/runtime_names.h"
#include "win/shared_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Child modes: "read <name>" prints IsCreated and the text, then writes "child"; "lock <name>"
// takes the mutex, says so, and waits for a line on stdin before it lets go; "abandon <name>"
// takes the mutex and exits holding it.
int Child(const QString &mode, const QStringList &args)
{
    // Exit codes tell the parent what happened: 0 for a finished mode, 2 for an Exception, 3 when
    // stdin closed before a line came.
    try {
        // Only "read" opens without a mutex, because its parent creates the block without one;
        // asking for one there would raise the desynchronisation error.
        TSharedMemory block(args.value(0), 1024, mode != QLatin1String("read"));
        if (mode == QLatin1String("read")) {
            printf("created=%d text=%s\n", int(block.IsCreated()), block.ReadStr().toUtf8().constData());
            block.WriteStr(QStringLiteral("child"));
            return 0;
        }
        printf("waiting\n");
        // Stdout is a pipe here and therefore fully buffered; without the flush the parent would
        // not see the line while the child blocks in Lock.
        fflush(stdout);
        block.Lock();
        printf("locked\n");
        fflush(stdout);
        // _exit skips the destructor of block, which a return would run, so the process really
        // ends with the mutex held. It skips the stdio flush too, so "locked" has to be flushed
        // before this point.
        if (mode == QLatin1String("abandon"))
            _exit(0);
        char line[16];
        if (!fgets(line, sizeof line, stdin))
            return 3;
        block.Unlock();
        return 0;
    } catch (const Exception &e) {
        printf("error=%s\n", e.what());
        return 2;
    }
}
BVX_TEST_CHILD(Child);

class SharedMemory : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Set once for the whole suite, and before any handle exists, since the variable decides
        // where the block files go.
        s_dir = new QTemporaryDir();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(s_dir->path()));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString Dir() { return s_dir->path(); }

    // The caller owns the process, and destroying a QProcess that still runs kills it, so the
    // pointer must live as long as the child is needed. EXPECT is used because a fatal ASSERT
    // cannot return from a function with a result.
    static std::unique_ptr<QProcess> StartChild(const QString &mode, const QString &name)
    {
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(), bvxtest::ChildArguments(mode, {name}));
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // Lines that do not match are read and dropped, so waits must follow the order of printing:
    // waiting for "locked" first would swallow "waiting". False means either that the time ran out
    // or that the child ended without the line.
    static bool WaitForLine(QProcess &p, const QByteArray &line, int msecs = 10000)
    {
        QByteArray seen;
        QElapsedTimer t;
        t.start();
        // Waits in slices of 100 ms, so a child that ends early is noticed long before the full
        // time is up.
        while (t.elapsed() < msecs) {
            if (p.canReadLine() || p.waitForReadyRead(100)) {
                while (p.canReadLine()) {
                    seen = p.readLine().trimmed();
                    if (seen == line)
                        return true;
                }
            }
            // Output can outlive the process, so giving up needs both: the child gone and no whole
            // line left to read.
            if (p.state() == QProcess::NotRunning && !p.canReadLine())
                return false;
        }
        return false;
    }

    static inline QTemporaryDir *s_dir = nullptr;
};

TEST_F(SharedMemory, SecondHandleOpensWhatTheFirstCreatedAndTheLastOneRemovesIt)
{
    const QString name = QStringLiteral("BVX_SHARED_LOGIN_INFO3");
    {
        // The inner scope closes both handles before the file is looked for below.
        TSharedMemory first(name, 1024, false);
        EXPECT_TRUE(first.IsCreated());
        EXPECT_EQ(first.ReadStr(), QString()) << "a new block is all zero";

        TSharedMemory second(name, 1024, false);
        EXPECT_FALSE(second.IsCreated());
        first.WriteStr(QStringLiteral("user/Пароль@base"));
        EXPECT_EQ(second.ReadStr(), QStringLiteral("user/Пароль@base")) << "8-bit text keeps Cyrillic";

        // The 0 byte in the middle separates the two ways of reading: Read returns all four bytes,
        // while ReadStr stops at it and gives "ab", though 'x' and the tail of the earlier text
        // still follow.
        char raw[4] = {'a', 'b', '\0', 'x'};
        EXPECT_EQ(second.Write(raw, 4), 4);
        char back[4] = {};
        EXPECT_EQ(first.Read(back, 4), 4);
        EXPECT_EQ(QByteArray(back, 4), QByteArray(raw, 4));
        EXPECT_EQ(first.ReadStr(), QStringLiteral("ab"));
        EXPECT_EQ(first.Write(nullptr, 4), 0);
        EXPECT_EQ(first.Read(nullptr, 4), 0);
    }
    EXPECT_FALSE(QFile::exists(QFile::decodeName(bvxwin::RuntimePath("shm", name))))
        << "no handle left, no block left";
    // Being created again and empty shows that the old text went with the last handle.
    TSharedMemory again(name, 1024, false);
    EXPECT_TRUE(again.IsCreated());
    EXPECT_EQ(again.ReadStr(), QString());
}

TEST_F(SharedMemory, TextLongerThanTheBlockIsCutWithoutTerminator)
{
    TSharedMemory block(QStringLiteral("cut"), 1024, true);
    // The result counts bytes stored, the 0 byte included: 2000 characters are cut to 1024, and
    // 1023 plus the terminator give 1024 as well. The result alone therefore does not tell a cut
    // text from one that just fits.
    EXPECT_EQ(block.WriteStr(QString(2000, QLatin1Char('x'))), 1024);
    EXPECT_EQ(block.ReadStr(), QString(1024, QLatin1Char('x')));
    EXPECT_EQ(block.WriteStr(QString(1023, QLatin1Char('y'))), 1024) << "exactly fits with its 0 byte";
    EXPECT_EQ(block.ReadStr(), QString(1023, QLatin1Char('y')));
}

TEST_F(SharedMemory, OpenedBlockKeepsItsCreatorsSizeAndIsNeverOverrun)
{
    TSharedMemory small(QStringLiteral("sized"), 16, false);
    // The 1024 asked for here has no effect on an existing block: a transfer of 100 bytes through
    // this handle stops at 16, and ReadStr ends there too, with no 0 byte to stop it.
    TSharedMemory big(QStringLiteral("sized"), 1024, false);
    ASSERT_FALSE(big.IsCreated());
    const QByteArray data(100, 'z');
    EXPECT_EQ(big.Write(data.constData(), int(data.size())), 16);
    QByteArray back(100, '\0');
    EXPECT_EQ(big.Read(back.data(), int(back.size())), 16);
    EXPECT_EQ(big.ReadStr(), QString(16, QLatin1Char('z')));
}

TEST_F(SharedMemory, MutexOfAnOpenedBlockThatHadNoneIsADesynchronisation)
{
    const QString name = QStringLiteral("desync");
    auto plain = std::make_unique<TSharedMemory>(name, 64, false);
    try {
        TSharedMemory locked(name, 64, true);
        FAIL() << "the mutex is new while the block is not";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Desincronize shared memory: \"desync\""));
    }
    // The block goes only with its last handle. Had the failed constructor kept one open, fresh
    // would find the block existing and IsCreated would be false.
    plain.reset();
    TSharedMemory fresh(name, 64, true);
    EXPECT_TRUE(fresh.IsCreated()) << "the failed handle left nothing open";
    TSharedMemory second(name, 64, true);
    EXPECT_FALSE(second.IsCreated());
}

TEST_F(SharedMemory, BadNamesAndSizesRaise)
{
    EXPECT_THROW(TSharedMemory(QString(), 16, false), Exception);
    try {
        TSharedMemory(QStringLiteral("zero"), 0, false);
        FAIL();
    } catch (const Exception &e) {
        // Only the start is compared; the reason after the colon is left open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error create file mapping \"zero\": "))) << e.what();
    }
}

TEST_F(SharedMemory, FilesArePrivateAndHostileNamesStayInTheFolder)
{
    // The runtime folder inside a folder of its own, to see that nothing lands beside it.
    QTemporaryDir outer;
    const QString runDir = outer.path() + QStringLiteral("/run");
    // Mode 0700 matters: a folder open to others is passed over for the fallback, and the blocks
    // would then land outside runDir.
    ASSERT_EQ(mkdir(QFile::encodeName(runDir).constData(), 0700), 0);
    const QByteArray savedXdg = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runDir));
    // "a/b" and "a%2Fb" are a pair on purpose: escaping the slash but not the percent sign would
    // give both the same file.
    const QStringList names = {QStringLiteral("../escape"), QStringLiteral(".."), QStringLiteral("."),
                               QStringLiteral("a/b"), QStringLiteral("a%2Fb"), QStringLiteral("..\\..\\x"),
                               QStringLiteral("/etc/passwd"), QStringLiteral("Имя блока"),
                               QString(300, QLatin1Char('n'))};
    // All handles stay open together. If each closed before the next opened, its file would be
    // gone and two names sharing one file would go unnoticed.
    std::vector<std::unique_ptr<TSharedMemory>> blocks;
    for (const QString &name : names) {
        blocks.push_back(std::make_unique<TSharedMemory>(name, 32, true));
        EXPECT_TRUE(blocks.back()->IsCreated()) << qPrintable(name) << ": its own file, shared with no other name";
        // 31 characters and the 0 byte fill the 32-byte block. Reading back waits until all blocks
        // are written, so a shared one would show the later text.
        blocks.back()->WriteStr(name.left(31));
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i]->ReadStr(), names[int(i)].left(31));

    EXPECT_EQ(QDir(outer.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(QLatin1Char(' ')),
              QStringLiteral("run"));
    const QFileInfoList files = QDir(runDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo &f : files) {
        EXPECT_TRUE(f.isFile()) << qPrintable(f.fileName());
        // lstat looks at the entry itself, so a link would not pass with the mode of its target.
        struct stat st;
        ASSERT_EQ(lstat(QFile::encodeName(f.filePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << qPrintable(f.fileName());
        EXPECT_LE(f.fileName().size(), 120) << "long names are shortened";
    }
    // The handles are closed while the variable still names the folder that holds their files.
    blocks.clear();
    qputenv("XDG_RUNTIME_DIR", savedXdg);
}

TEST_F(SharedMemory, RuntimeFolderFallsBackToAPrivateTempFolder)
{
    QTemporaryDir tmp;
    const QByteArray savedXdg = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString expected = tmp.path() + QStringLiteral("/brovix-") + QString::number(geteuid());

    // The first pass makes the fallback folder and the later ones must accept it as it stands. The
    // chmod opens tmp to others; without it the last value would be a private absolute folder, fit
    // for use.
    for (const QByteArray &xdg : {QByteArray(), QByteArray("relative/dir"), QFile::encodeName(tmp.path())}) {
        // Unset, relative, or a folder open to others: not used.
        chmod(QFile::encodeName(tmp.path()).constData(), 0755);
        if (xdg.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", xdg);
        EXPECT_EQ(bvxwin::RuntimeDir(), expected) << xdg.constData();
    }
    struct stat st;
    ASSERT_EQ(lstat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A fallback folder that someone opened to others is refused, not used.
    chmod(QFile::encodeName(expected).constData(), 0755);
    EXPECT_THROW(bvxwin::RuntimeDir(), Exception);
    // The name has to be free before the link can take it, and rmdir succeeds only on an empty
    // folder.
    rmdir(QFile::encodeName(expected).constData());
    // Nor a link planted in its place.
    ASSERT_EQ(symlink(QFile::encodeName(tmp.path()).constData(), QFile::encodeName(expected).constData()), 0);
    EXPECT_THROW(bvxwin::RuntimeDir(), Exception);

    qputenv("XDG_RUNTIME_DIR", savedXdg);
    // A null array means the variable was unset, which differs from set but empty; writing it back
    // with qputenv would leave it set.
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

TEST_F(SharedMemory, AnotherProcessSeesTheBlockAndWritesBack)
{
    const QString name = QStringLiteral("cross process");
    TSharedMemory block(name, 1024, false);
    block.WriteStr(QStringLiteral("от родителя"));
    auto child = StartChild(QStringLiteral("read"), name);
    ASSERT_TRUE(child->waitForFinished(20000));
    EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().constData();
    EXPECT_EQ(QString::fromUtf8(child->readAllStandardOutput()).trimmed(), QStringLiteral("created=0 text=от родителя"));
    // The shorter text ends at its own 0 byte, so the remains of the longer one do not show.
    EXPECT_EQ(block.ReadStr(), QStringLiteral("child"));
}

TEST_F(SharedMemory, MutexExcludesOtherThreadsButNotItsOwner)
{
    const QString name = QStringLiteral("locked in process");
    TSharedMemory block(name, 64, true);
    ASSERT_TRUE(block.Lock());
    ASSERT_TRUE(block.Lock()) << "the owning thread takes it again";
    block.WriteStr(QStringLiteral("inside")); // and a third time around the copy

    std::atomic<bool> threadGotIt{false};
    // The thread opens its own handle by name, so the exclusion shown is that of the named mutex
    // and not of one object.
    std::thread other([&] {
        TSharedMemory mine(name, 64, true);
        mine.Lock();
        threadGotIt = true;
        EXPECT_EQ(mine.ReadStr(), QStringLiteral("inside"));
        mine.Unlock();
    });
    // Give the thread a moment to try.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(threadGotIt);
    block.Unlock();
    // Two Locks need two Unlocks; this pause gives the thread its chance between the first and the
    // second.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(threadGotIt) << "still held once";
    block.Unlock();
    // Joining before the second Unlock would hang, as the thread would wait for a mutex this one
    // holds.
    other.join();
    EXPECT_TRUE(threadGotIt);
}

TEST_F(SharedMemory, MutexExcludesOtherProcesses)
{
    const QString name = QStringLiteral("locked across");
    TSharedMemory block(name, 64, true);
    ASSERT_TRUE(block.Lock());
    auto child = StartChild(QStringLiteral("lock"), name);
    ASSERT_TRUE(WaitForLine(*child, "waiting"));
    // A child that died would give false here too; the wait for "locked" after the Unlock rules
    // that out.
    EXPECT_FALSE(WaitForLine(*child, "locked", 300)) << "the child waits while we hold it";
    block.Unlock();
    ASSERT_TRUE(WaitForLine(*child, "locked"));
    EXPECT_THROW(block.Unlock(), Exception) << "not the owner";

    // The newline completes the line fgets waits for, and the child then unlocks and exits.
    child->write("go\n");
    ASSERT_TRUE(child->waitForFinished(20000));
    EXPECT_EQ(child->exitCode(), 0);
    EXPECT_TRUE(block.Lock());
    block.Unlock();
}

TEST_F(SharedMemory, MutexOfAProcessThatDiedHoldingItIsFree)
{
    const QString name = QStringLiteral("abandoned");
    TSharedMemory block(name, 64, true);
    auto child = StartChild(QStringLiteral("abandon"), name);
    ASSERT_TRUE(WaitForLine(*child, "locked"));
    // The holder must be gone before Lock is tried; meanwhile this handle keeps the block and its
    // mutex in existence.
    ASSERT_TRUE(child->waitForFinished(20000));
    EXPECT_TRUE(block.Lock());
    block.Unlock();
}

TEST_F(SharedMemory, WithoutMutexLockIsANoOp)
{
    TSharedMemory block(QStringLiteral("no mutex"), 64, false);
    // False says that nothing was taken. Unlock then stays silent, whereas with a mutex it raises
    // for a caller that is not the owner.
    EXPECT_FALSE(block.Lock());
    EXPECT_NO_THROW(block.Unlock());
}

} // namespace
