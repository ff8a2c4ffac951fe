#include "ui/program_launcher.h"

#include "message_boxes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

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

} // namespace

TEST(ProgramLauncher, TheSuitesProgramsBesideTheExecutable)
{
    QTemporaryDir dir;
    MakeProgram(dir, "bxClients");
    MakeProgram(dir, "BXadmin");
    MakeProgram(dir, "bxBilling");
    MakeProgram(dir, "bxNotes.txt", false);
    MakeProgram(dir, "other");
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
    MakeProgram(dir, "bxA");
    MakeProgram(dir, "bxA.bin");
    MakeProgram(dir, "bxB");
    QMenu menu;
    BuildProgramsMenu(&menu, dir.filePath("bxB"));
    QStringList captions;
    for (QAction *a : menu.actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"bxA - bxA", "bxA - bxA.bin", "bxB"}));
}

TEST(ProgramLauncher, TheCommandLineCarriesNoPassword)
{
    EXPECT_EQ(LauncherArguments(QStringLiteral("OCI://ivanov:Secret1@host/brovix"), false),
              (QStringList{"-lp0", "-cs", "OCI://ivanov@host/brovix"}));
    EXPECT_EQ(LauncherArguments(QStringLiteral("OCI://ivanov@host/brovix"), true),
              (QStringList{"-cs", "OCI://ivanov@host/brovix"}));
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
