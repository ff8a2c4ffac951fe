// Local copies of stored files: hostile names stay inside their folder, each row has its own
// copy, copies are private and never executable, programs are opened only when the user agrees,
// and a change of the copy is seen even within the same second and at the same size.
#include "requests/data/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

// Exercises the local copies of stored files against a real temporary directory: how a name is
// made fit for a path, how a copy is written and protected, when a file counts as a program, and
// how an edit is noticed. Every test that writes has its own QTemporaryDir, which is removed at
// the end, so no test sees another's files. Opening is tested with lambdas in place of the
// question and the launcher, so nothing is really started.
TEST(StoredFiles, HostileNamesStayInsideTheirFolder)
{
    const struct
    {
        const char *stored, *safe;
    } cases[] = {
        {"отчёт.docx", "отчёт.docx"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"../../.bashrc", "bashrc"},
        {"..", "file"},
        {"", "file"},
        {"a:b*c?.txt", "a_b_c_.txt"},
        {"line\nbreak.txt", "line_break.txt"},
    };
    QTemporaryDir dir;
    for (const auto &k : cases) {
        const QString stored = QString::fromUtf8(k.stored);
        EXPECT_EQ(SafeStoredFileName(stored), QString::fromUtf8(k.safe)) << k.stored;
        const QString target = StoredFileSaveTarget(dir.path(), stored);
        EXPECT_EQ(QFileInfo(target).absolutePath(), QDir(dir.path()).absolutePath()) << k.stored;
        // The row id names the folder, so row 7 gets <dir>/7 whatever the stored name tries to say
        // about directories.
        EXPECT_EQ(QFileInfo(StoredFileCopyPath(7, stored, dir.path())).absolutePath(), dir.path() + u"/7"_qs) << k.stored;
    }
}

TEST(StoredFiles, TwoRowsOfOneNameKeepTwoPrivateCopies)
{
    QTemporaryDir dir;
    const QString a = WriteStoredFileCopy(1, u"акт.txt"_qs, "first", dir.path());
    const QString b = WriteStoredFileCopy(2, u"акт.txt"_qs, "second", dir.path());
    // Same name, different row ids: the paths must differ, or the second write would replace the
    // first copy.
    ASSERT_NE(a, b);
    QFile fa(a), fb(b);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fb.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), QByteArray("first"));
    EXPECT_EQ(fb.readAll(), QByteArray("second"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &st), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(a).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A script keeps no exec bit, and a link planted in place of the copy is replaced, not followed.
    const QString victim = dir.path() + u"/victim"_qs;
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    const QString planted = StoredFileCopyPath(3, u"run.sh"_qs, dir.path());
    QDir().mkpath(QFileInfo(planted).absolutePath());
    // The link must exist before the write below, since the point is what the write does to a path
    // that is already taken.
    ASSERT_TRUE(QFile::link(victim, planted));
    const QString script = WriteStoredFileCopy(3, u"run.sh"_qs, "#!/bin/sh\necho hi\n", dir.path());
    EXPECT_FALSE(QFileInfo(script).isSymLink());
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    // v still names the target of the link; its old content shows that the script was not written
    // through the link.
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep"));
}

TEST(StoredFiles, ProgramsOpenOnlyWhenTheUserAgrees)
{
    // Either the extension or the first bytes are enough: readme.txt counts because of its #!
    // line, tool.SH with an empty head because of its name in capitals. The ELF literal is split
    // in two because E is a hex digit and would be read as part of \x7f.
    const struct
    {
        const char *name;
        QByteArray head;
        bool executable;
    } cases[] = {
        {"report.pdf", "%PDF-1.4", false},
        {"photo.jpg", "\xff\xd8\xff", false},
        {"notes.txt", "hello", false},
        {"setup.exe", "MZ", true},
        {"launcher.desktop", "[Desktop Entry]", true},
        {"readme.txt", "#!/bin/sh\n", true},
        {"data", "\x7f" "ELF", true},
        {"tool.SH", "", true},
    };
    for (const auto &k : cases)
        EXPECT_EQ(IsExecutableStoredFile(QString::fromUtf8(k.name), k.head), k.executable) << k.name;

    QStringList asked, opened;
    // The answer is copied into the inner lambda because the parameter is gone once ask() returns;
    // the list outlives both and is taken by reference.
    auto ask = [&](bool answer) {
        return [&asked, answer](const QString &Name) {
            asked << Name;
            return answer;
        };
    };
    auto open = [&](const QString &Path) {
        opened << Path;
        return true;
    };
    EXPECT_TRUE(OpenStoredFileCopy(u"/c/1/report.pdf"_qs, "%PDF", ask(false), open));
    EXPECT_FALSE(OpenStoredFileCopy(u"/c/2/setup.exe"_qs, "MZ", ask(false), open));
    EXPECT_TRUE(OpenStoredFileCopy(u"/c/3/setup.exe"_qs, "MZ", ask(true), open));
    // The document opened without a question, and the refused program was asked about but is
    // missing from the opened paths.
    EXPECT_EQ(asked, (QStringList{u"setup.exe"_qs, u"setup.exe"_qs}));
    EXPECT_EQ(opened, (QStringList{u"/c/1/report.pdf"_qs, u"/c/3/setup.exe"_qs}));
}

TEST(StoredFiles, AChangeOfTheCopyIsSeenAtTheSameSizeAndSecond)
{
    QTemporaryDir dir;
    const QString path = WriteStoredFileCopy(5, u"a.txt"_qs, "aaaa", dir.path());
    const TStoredCopyState written = TStoredCopyState::Of(path);
    EXPECT_EQ(written, TStoredCopyState::Of(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("bbbb");
    f.close();
    // Put the old time back: only the content differs now.
    struct timespec times[2] = {{0, UTIME_OMIT}, {written.MTimeNs / 1000000000, written.MTimeNs % 1000000000}};
    // The nanosecond count is split into seconds and remainder, and UTIME_OMIT leaves the access
    // time alone. Equal size and time below show that the comparison has to rest on something
    // more.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const TStoredCopyState changed = TStoredCopyState::Of(path);
    EXPECT_EQ(changed.Size, written.Size);
    EXPECT_EQ(changed.MTimeNs, written.MTimeNs);
    EXPECT_NE(changed, written);
}
