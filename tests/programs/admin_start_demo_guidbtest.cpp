// bxAdmin starts for its users over the demo database: the demo administrator and an operator given
// the program by himself log in through the program's own start-up and reach its main window,
// connected as "Brovix3.Admin".
#include "data_module.h"
#include "main_window.h"
#include "shell/splash.h"
#include "ui/class_registry.h"

#include "program_start.h"
#include "zone_scheme_writer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QTreeWidget>

namespace {

const QString kApp = QStringLiteral("Brovix3.Admin");

class AdminStart : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAdminClasses();
        TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    }
};

} // namespace

// The program has the zones module: its reference browser writes the zone schemes through the
// zones module's editor, as bxClients does.
TEST_F(AdminStart, TheReferencesWriteZoneSchemesThroughTheZonesEditor)
{
    EXPECT_TRUE(bvxtest::ZoneSchemesWritable());
}

TEST_F(AdminStart, TheAdministratorReachesTheMainWindow)
{
    bvxtest::ExpectProgramStarts<TDM>(bvxtest::kAdminRole, bvxtest::kAdminPassword, kApp);
}

TEST_F(AdminStart, AnOperatorWithTheProgramReachesTheMainWindow)
{
    const std::string role = bvxtest::OperatorLogin("op_admin", bvxtest::kOwnOperatorPassword);
    bvxtest::GrantProgram(role, kApp.toStdString());
    bvxtest::ExpectProgramStarts<TDM>(role, bvxtest::kOwnOperatorPassword, kApp);
}

// The applications list registers, edits and removes applications in debug mode only (every
// program is registered by the schema); a removal asks first and takes the row away, a new one
// typed into its dialog is registered and becomes current.
TEST_F(AdminStart, TheApplicationsListChangesApplicationsOnlyInDebugMode)
{
    auto su = bvxtest::connectTestDb();
    bvxtest::exec(su.get(), "insert into applications (name, remark) values ('Brovix3.Scratch', 'Черновик') "
                            "on conflict do nothing");
    struct Seen {
        QList<bool> visible;
        QString asked, current;
    };
    const auto look = [](Seen &ASeen, bool ADelete) {
        return [&ASeen, ADelete] {
            auto *main = qobject_cast<TfrmMain *>(frmMain.data());
            if (!main)
                return;
            ASeen.visible = {main->acAppNew->isVisible(), main->acAppEdit->isVisible(), main->acAppDelete->isVisible()};
            if (!ADelete)
                return;
            main->RefreshApps();
            for (int i = 0; i < main->lbApps->topLevelItemCount(); ++i)
                if (main->lbApps->topLevelItem(i)->text(0).startsWith(QStringLiteral("Brovix3.Scratch")))
                    main->lbApps->setCurrentItem(main->lbApps->topLevelItem(i));
            bvxtest::Boxes::seen.clear();
            main->acAppDelete->trigger();
            for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
                ASeen.asked += b.Text;
            // A new one, typed into the dialog.
            QTimer fill;
            fill.setInterval(20);
            QObject::connect(&fill, &QTimer::timeout, [] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *dlg = qobject_cast<QDialog *>(w);
                        dlg && dlg->isVisible() && dlg->objectName() == QLatin1String("dlgApplication")) {
                        dlg->findChild<QLineEdit *>(QStringLiteral("edName"))->setText(QStringLiteral(" Brovix3.Scratch2 "));
                        dlg->findChild<QLineEdit *>(QStringLiteral("edRemark"))->setText(QStringLiteral("Второй"));
                        dlg->accept();
                    }
            });
            fill.start();
            bvxtest::Boxes::seen.clear();
            main->acAppNew->trigger();
            fill.stop();
            for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
                ASeen.asked += b.Text;
            ASeen.current = main->lbApps->currentItem()
                                ? main->lbApps->currentItem()->text(0) + QStringLiteral(" — ") + main->lbApps->currentItem()->text(1)
                                : QString();
        };
    };
    Seen plain, debug;
    bvxtest::StartOptions usual;
    usual.While = look(plain, false);
    ASSERT_TRUE(bvxtest::StartProgram<TDM>(bvxtest::kAdminRole, bvxtest::kAdminPassword, usual).mainWindowShown);
    EXPECT_EQ(plain.visible, (QList<bool>{false, false, false}));

    bvxtest::StartOptions debugging;
    debugging.Ini = "[debug]\ndebug=1\n";
    debugging.While = look(debug, true);
    ASSERT_TRUE(bvxtest::StartProgram<TDM>(bvxtest::kAdminRole, bvxtest::kAdminPassword, debugging).mainWindowShown);
    EXPECT_EQ(debug.visible, (QList<bool>{true, true, true}));
    EXPECT_EQ(debug.asked.toStdString(), "Удалить приложение \"Brovix3.Scratch\"?");
    EXPECT_EQ(bvxtest::scalar(su.get(), "select count(*) from applications where name = 'Brovix3.Scratch'"), "0");
    EXPECT_EQ(bvxtest::scalar(su.get(), "select remark from applications where name = 'Brovix3.Scratch2'"), "Второй");
    EXPECT_EQ(debug.current.toStdString(), "Brovix3.Scratch2 — Второй");
}
