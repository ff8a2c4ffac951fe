// bxClients starts for its users over the demo database: the demo administrator and the demo
// operator ivanov, whose group has the program log in through the program's own start-up and reach
// its main window, connected as "Brovix3.Clients".
#include "data_module.h"
#include "register_classes.h"
#include "script_functions.h"
#include "session/address_session.h"

#include "program_start.h"
#include "zone_scheme_writer.h"

#include "ui/application.h"
#include "ui/change_password.h"
#include "ui/message_dialog.h"

#include <QRegularExpression>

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

// A session stopped by an administrator (bxAdmin ends it on the server) is said in the user's
// words, with the offer to connect again: "Закрыть" leaves the program without a connection,
// "Переподключиться" connects it again.
TEST_F(ClientsStart, ASessionStoppedByAnAdministratorIsOfferedAReconnect)
{
    struct Round {
        int answer;
        bool connected;
    } rounds[] = {{IDNO, false}, {IDYES, true}};
    QStringList offers[2];
    bool connectedAfter[2] = {true, false}, queried = false;
    bvxtest::StartOptions options;
    options.While = [&] {
        QTimer password;
        password.setInterval(20);
        QObject::connect(&password, &QTimer::timeout, [&] {
            auto *splash = qobject_cast<TfrmSplash *>(DM ? DM->SplashForm() : nullptr);
            if (splash && splash->edPassword->isVisible() && splash->edPassword->isEnabled()
                && splash->PwdState() == TfrmSplash::WAITING)
                QTest::keyClick(splash->edPassword, Qt::Key_Return);
        });
        password.start();
        // The program's dialogs are answered by the test.
        bvxtest::SinkGuard sink(IDNO);
        const TMessageBoxHandler oldHandler =
            SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        auto su = bvxtest::connectTestDb();
        for (int i = 0; i < 2; ++i) {
            if (!DM->Connection()->Connected())
                DM->Reconnect();
            const qint64 pid = DM->DBConnection()->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong();
            bvxtest::exec(su.get(), "select pg_terminate_backend(" + std::to_string(pid) + ")");
            bvxtest::Boxes::seen.clear();
            bvxtest::Boxes::answer = rounds[i].answer;
            // The next statement of any screen finds the session gone.
            GuardedCall([] { DM->DBConnection()->Select(QStringLiteral("select 1"), QVariantList{}); });
            for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
                offers[i] << b.Text + QStringLiteral(" [") + b.ButtonCaptions.join(u'|') + u']';
            connectedAfter[i] = DM->Connection()->Connected();
        }
        password.stop();
        SetMessageBoxHandler(oldHandler);
        queried = DM->DBConnection()->Select(QStringLiteral("select 1"), QVariantList{}).toInt() == 1;
    };
    const std::string password = "Stopped-Session-2026";
    const bvxtest::ProgramStart start = bvxtest::StartProgram<TDM>(bvxtest::OperatorLogin("op_stopped", password), password, options);
    ASSERT_TRUE(start.connected) << start.boxes.toStdString();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(offers[i].size(), 1) << offers[i].join(u'\n').toStdString();
        const QString &offer = offers[i].first();
        EXPECT_TRUE(offer.startsWith(QStringLiteral("Произошло отключение от БД по причине:\n\n")))
            << offer.toStdString();
        EXPECT_TRUE(offer.contains(QStringLiteral("Сеанс завершён администратором."))
                    || offer.contains(QStringLiteral("Соединение с сервером разорвано.")))
            << offer.toStdString();
        EXPECT_TRUE(offer.contains(QStringLiteral("Подключиться к базе данных снова?"))) << offer.toStdString();
        EXPECT_TRUE(offer.endsWith(QStringLiteral("[Переподключиться|Закрыть]"))) << offer.toStdString();
        // No line of the library's or the server's English.
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]{4,}"));
        EXPECT_FALSE(latin.match(offer.section(u'[', 0, 0)).hasMatch()) << offer.toStdString();
        EXPECT_EQ(connectedAfter[i], rounds[i].connected);
    }
    EXPECT_TRUE(queried) << "the reconnected session works";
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
