#include "ui/program_launcher.h"

#include "message_boxes.h"

#include "session/connection_sources.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

void MakeProgram(const QTemporaryDir &dir, const QString &name, bool executable = true)
{
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

struct Started
{
    static inline QString path, folder;
    static inline QStringList args;
    static inline bool ok = true;
    static bool hook(const QString &p, const QStringList &a, const QString &f, QString &e)
    {
        path = p;
        args = a;
        folder = f;
        if (!ok)
            e = QStringLiteral("нет такого файла");
        return ok;
    }
};

// What a started program gets: its arguments and what its inherited pipe holds.
struct Seen
{
    static inline QStringList args;
    static inline QByteArray piped;
    static inline int fd = -1;
    static bool hook(const QString &, const QStringList &a, const QString &, QString &)
    {
        args = a;
        piped.clear();
        fd = CommandLinePasswordDescriptor(QStringList{"child"} + a);
        if (fd >= 0) {
            char buffer[64];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                piped.append(buffer, int(n));
        }
        return true;
    }
};

} // namespace

TEST(ProgramLauncher, TheSuitesProgramsBesideTheExecutable)
{
    QTemporaryDir dir;
    MakeProgram(dir, "bxClients");
    MakeProgram(dir, "BXadmin");
    MakeProgram(dir, "bxBilling");
    MakeProgram(dir, "bxNotes.txt", false);
    MakeProgram(dir, "other");
    // The mail and SMS services beside the staff programs are no programs of a staff member.
    MakeProgram(dir, "bxMailSender");
    MakeProgram(dir, "bxSmsSender");
    MakeProgram(dir, "bxSmsGateway");
    MakeProgram(dir, "bxMailSink");
    EXPECT_EQ(ProgramFiles(dir.path()), (QStringList{"BXadmin", "bxBilling", "bxClients"}));

    QMenu menu;
    BuildProgramsMenu(&menu, dir.filePath("bxClients"));
    EXPECT_TRUE(menu.menuAction()->isVisible());
    EXPECT_EQ(menu.title(), QStringLiteral("Запуск"));
    ASSERT_EQ(menu.actions().size(), 3);
    for (QAction *a : menu.actions())
        EXPECT_EQ(a->font().bold(), a->toolTip() == QLatin1String("bxClients")) << a->toolTip().toStdString();

    QTemporaryDir empty;
    QMenu none;
    BuildProgramsMenu(&none, empty.filePath("bxClients"));
    EXPECT_FALSE(none.menuAction()->isVisible());
}

TEST(ProgramLauncher, EqualCaptionsGetTheirFileNames)
{
    QTemporaryDir dir;
    MakeProgram(dir, "bxPos");
    MakeProgram(dir, "bxPos.bin");
    MakeProgram(dir, "bxTrafora");
    QMenu menu;
    BuildProgramsMenu(&menu, dir.filePath("bxTrafora"));
    QStringList captions;
    for (QAction *a : menu.actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"bxPos - bxPos", "bxPos - bxPos.bin", "bxTrafora"}));
}

TEST(ProgramLauncher, TheCommandLineCarriesNoPassword)
{
    EXPECT_EQ(LauncherArguments(QStringLiteral("OCI://ivanov:Secret1@host/brovix"), false),
              (QStringList{"-lp0", "-cs", "OCI://ivanov@host/brovix"}));
    EXPECT_EQ(LauncherArguments(QStringLiteral("OCI://ivanov@host/brovix"), true),
              (QStringList{"-cs", "OCI://ivanov@host/brovix"}));
}

// Started without the login prompt, the program gets the password through a pipe it inherits:
// the command line has the descriptor's number only, the pipe holds the password and ends, and
// the parent's end is closed once the program started. With the prompt kept, no pipe.
TEST(ProgramLauncher, ThePasswordGoesThroughAnInheritedPipe)
{
    TC::StartHook = &Seen::hook;
    QString error;
    ASSERT_TRUE(TC::StartLoggedIn("/opt/bx/bxPos", "/opt/bx", "OCI://ivanov:Secret1@host/brovix", false, error));
    ASSERT_EQ(Seen::args.mid(0, 3), (QStringList{"-lp0", "-cs", "OCI://ivanov@host/brovix"}));
    EXPECT_EQ(Seen::args.value(3), QStringLiteral("-pwfd"));
    EXPECT_FALSE(Seen::args.join(' ').contains("Secret1"));
    EXPECT_EQ(Seen::piped, "Secret1");
    ASSERT_GE(Seen::fd, 3);
    EXPECT_EQ(::fcntl(Seen::fd, F_GETFD), -1) << "the parent keeps the pipe open";

    ASSERT_TRUE(TC::StartLoggedIn("/opt/bx/bxPos", "/opt/bx", "OCI://ivanov:Secret1@host/brovix", true, error));
    EXPECT_EQ(Seen::args, (QStringList{"-cs", "OCI://ivanov@host/brovix"}));
    ASSERT_TRUE(TC::StartLoggedIn("/opt/bx/bxPos", "/opt/bx", "OCI://ivanov@host/brovix", false, error));
    EXPECT_EQ(Seen::args, (QStringList{"-lp0", "-cs", "OCI://ivanov@host/brovix"}));
    TC::StartHook = nullptr;
}

TEST(ProgramLauncher, AClickStartsTheProgramInItsFolderAndReportsAFailure)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("with blanks in it");
    TC::ProgramFolder = folder;
    TC::StartHook = &Started::hook;
    QAction entry;
    entry.setToolTip(QStringLiteral("bxBilling"));
    TC::PrItemClick(&entry);
    EXPECT_EQ(Started::path, folder + QStringLiteral("/bxBilling"));
    EXPECT_EQ(Started::folder, folder);
    EXPECT_EQ(Started::args.value(0), QStringLiteral("-lp0"));

    Started::ok = false;
    bvxtest::SinkGuard boxes(IDOK);
    TC::PrItemClick(&entry);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text,
              QStringLiteral("Ошибка запуска \"%1/bxBilling\":\r\nнет такого файла").arg(folder));
    TC::StartHook = nullptr;
    TC::ProgramFolder.clear();
}
