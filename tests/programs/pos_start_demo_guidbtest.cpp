// bxPos starts for its users over the demo database: the demo administrator and the demo operator
// ivanov, whose group has the program log in through the program's own start-up and reach its main
// window, connected as "Brovix3.POS".
#include "data_module.h"

#include "ui/program_launcher.h"

#include <QAction>

#include <unistd.h>

#include "program_start.h"
#include "zone_scheme_writer.h"

#include <gtest/gtest.h>

namespace {

const QString kApp = QStringLiteral("Brovix3.POS");

class PosStart : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterFinanceClasses();
    }
};

// The start of a program from the run menu, as the started process sees it: the arguments and
// its own copy of every inherited descriptor.
struct Launch {
    static inline QStringList args;
    static bool start(const QString &, const QStringList &a, const QString &, QString &)
    {
        args = a;
        const int i = args.indexOf(QStringLiteral("-pwfd"));
        if (i >= 0 && i + 1 < args.size())
            args[i + 1] = QString::number(::dup(args[i + 1].toInt()));
        return true;
    }
};

} // namespace

TEST_F(PosStart, TheAdministratorReachesTheMainWindow)
{
    bvxtest::ExpectProgramStarts<TDM>(bvxtest::kAdminRole, bvxtest::kAdminPassword, kApp);
}

TEST_F(PosStart, AnOperatorWithTheProgramReachesTheMainWindow)
{
    bvxtest::ExpectProgramStarts<TDM>(bvxtest::kOperatorRole, bvxtest::kOperatorPassword, kApp);
}

// "Файл → Запуск" of a logged-in program starts another one logged in as the same staff member,
// without its login and with no desktop secret store between them (each process has an empty
// store of its own): the started program connects and opens its main window.
TEST_F(PosStart, AProgramStartedFromTheRunMenuLogsInWithoutASecretStore)
{
    Launch::args.clear();
    bvxtest::StartOptions fromMenu;
    fromMenu.While = [] {
        TC::StartHook = &Launch::start;
        TC::ProgramFolder = QStringLiteral("/opt/brovix");
        QAction entry;
        entry.setToolTip(QStringLiteral("bxPos"));
        TC::PrItemClick(&entry);
        TC::StartHook = nullptr;
        TC::ProgramFolder.clear();
    };
    const bvxtest::ProgramStart parent =
        bvxtest::StartProgram<TDM>(bvxtest::kOperatorRole, bvxtest::kOperatorPassword, fromMenu);
    ASSERT_TRUE(parent.connected) << parent.boxes.toStdString();
    ASSERT_TRUE(Launch::args.contains(QStringLiteral("-pwfd"))) << Launch::args.join(' ').toStdString();
    EXPECT_FALSE(Launch::args.join(' ').contains(QString::fromStdString(bvxtest::kOperatorPassword)));

    bvxtest::StartOptions asChild;
    asChild.Arguments = Launch::args;
    asChild.Type = false;
    const bvxtest::ProgramStart child = bvxtest::StartProgram<TDM>(bvxtest::kOperatorRole, std::string(), asChild);
    const std::string boxes = child.boxes.toStdString();
    EXPECT_EQ(child.prompts, 0) << boxes;
    EXPECT_TRUE(child.connected) << boxes;
    EXPECT_TRUE(child.mainWindowShown) << boxes;
    EXPECT_EQ(child.sessionRow, "Brovix3.POS IVANOV");
    EXPECT_EQ(boxes, "");
}

// The program has the zones module: its reference browser writes the zone schemes through the
// zones module's editor, as bxClients does.
TEST_F(PosStart, TheReferencesWriteZoneSchemesThroughTheZonesEditor)
{
    EXPECT_TRUE(bvxtest::ZoneSchemesWritable());
}

TEST_F(PosStart, ReportScriptsChooseClientsHere)
{
    bvxtest::ExpectReportClientChoosers();
}
