// bxClients starts for its users over the demo database: the demo administrator and the demo
// operator ivanov, whose group has the program log in through the program's own start-up and reach
// its main window, connected as "Brovix3.Clients".
#include "data_module.h"
#include "register_classes.h"
#include "script_functions.h"
#include "session/address_session.h"

#include "program_start.h"
#include "zone_scheme_writer.h"

#include "ui/change_password.h"

#include <gtest/gtest.h>

namespace {

const QString kApp = QStringLiteral("Brovix3.Clients");

class ClientsStart : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterClientsClasses();
        InstallSessionAddressServices();
        RegisterClientsScriptFunctions();
    }
};

} // namespace

TEST_F(ClientsStart, TheAdministratorReachesTheMainWindow)
{
    bvxtest::ExpectProgramStarts<TDM>(bvxtest::kAdminRole, bvxtest::kAdminPassword, kApp);
}

TEST_F(ClientsStart, AnOperatorWithTheProgramReachesTheMainWindow)
{
    bvxtest::ExpectProgramStarts<TDM>(bvxtest::kOperatorRole, bvxtest::kOperatorPassword, kApp);
}

// "Смена пароля" and then "Переподключение": the login offers the new password, and the
// reconnect with it succeeds without a word (the server refused the old one before).
TEST_F(ClientsStart, AReconnectAfterAPasswordChangeUsesTheNewPassword)
{
    const std::string oldPassword = "Reconnect-Old-2026", newPassword = "Reconnect-New-2026";
    const std::string role = bvxtest::OperatorLogin("op_reconnect", oldPassword);
    QString offered;
    int reconnectPrompts = 0;
    bool changed = false, connectedAfter = false;
    QStringList boxesAfter;
    bvxtest::StartOptions options;
    options.While = [&] {
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dlg = qobject_cast<TfrmChangePassword *>(w); dlg && dlg->isVisible()) {
                    dlg->edNewPassword->setText(QString::fromStdString(newPassword));
                    dlg->edConfirmPassword->setText(QString::fromStdString(newPassword));
                    dlg->btnOK->click();
                    return;
                }
            auto *splash = qobject_cast<TfrmSplash *>(DM ? DM->SplashForm() : nullptr);
            if (!splash || !splash->edPassword->isVisible() || splash->PwdState() != TfrmSplash::WAITING
                || !splash->edPassword->isEnabled())
                return;
            // The first prompt is taken as offered; a second one means the first failed.
            if (++reconnectPrompts == 1) {
                offered = splash->edPassword->text();
                QTest::keyClick(splash->edPassword, Qt::Key_Return);
            } else {
                splash->btnCancel->click();
            }
        });
        answer.start();
        bvxtest::Boxes::seen.clear();
        changed = DM->ChangePassword();
        DM->Reconnect();
        answer.stop();
        connectedAfter = DM->Connection() && DM->Connection()->Connected();
        for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
            boxesAfter << b.Text;
    };
    const bvxtest::ProgramStart start = bvxtest::StartProgram<TDM>(role, oldPassword, options);
    ASSERT_TRUE(start.connected) << start.boxes.toStdString();
    EXPECT_TRUE(changed) << boxesAfter.join('\n').toStdString();
    EXPECT_TRUE(bvxtest::loginAs(role, newPassword)) << "the server kept the old password";
    EXPECT_EQ(offered.toStdString(), newPassword);
    EXPECT_EQ(reconnectPrompts, 1);
    EXPECT_TRUE(connectedAfter);
    EXPECT_EQ(boxesAfter.join('\n').toStdString(), "");
}

// The program has the zones module: its reference browser writes the zone schemes through the
// zones module's editor, as bxClients does.
TEST_F(ClientsStart, TheReferencesWriteZoneSchemesThroughTheZonesEditor)
{
    EXPECT_TRUE(bvxtest::ZoneSchemesWritable());
}

TEST_F(ClientsStart, ReportScriptsChooseClientsHere)
{
    bvxtest::ExpectReportClientChoosers();
}
