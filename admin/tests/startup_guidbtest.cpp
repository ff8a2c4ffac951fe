// bxAdmin starts like the other programs: the splash asks the login, the session connects as
// the program "Brovix3.Admin", the metadata binds, and the main window opens on the staff page
// with the administrator's own row.
#include <gtest/gtest.h>

#include "ui/status_bar.h"

#include "data_module.h"
#include "main_window.h"
#include "shell/splash.h"

#include "base/global_config.h"
#include "session/session.h"
#include "ui/class_registry.h"

#include "memory_secret_store.h"
#include "message_boxes.h"
#include "private_home.h"
#include "staff_fixture.h"
#include "test_connection.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Used both to create the login and to answer the splash, so the two cannot drift apart.
const std::string kPassword = "Admin-Start-2026";

// The login is created in the test database on the first call; later calls return the same one, so
// the id and the role stay equal throughout the test.
const bvxtest::StaffLogin &Staff()
{
    static const bvxtest::StaffLogin s = [] {
        bvxtest::StaffLogin login = bvxtest::createStaffLogin("adm_start", kPassword, "Стартов");
        auto su = bvxtest::connectTestDb();
        // Ties the new login to the application, whose id is looked up by name. With no
        // application of that name the select is empty and nothing is inserted.
        bvxtest::exec(su.get(), "insert into user_app_belong_to (application_id, personal_id) select application_id, "
                                    + std::to_string(login.id) + " from applications where name = 'Brovix3.Admin'");
        return login;
    }();
    return s;
}

class StartDM : public TDM
{
public:
    QStringList Arguments;
    // Arguments is read when the connection is made, so the test has to fill it before
    // DataModuleCreate.
    std::unique_ptr<TBrovix3Connection> NewConnection() override
    {
        return std::make_unique<TBrovix3Connection>(Arguments);
    }
    // The base runs first because the secret store is set on the global config, which the test
    // does not create itself.
    void InitConfig() override
    {
        TDM::InitConfig();
        GlobalConfig()->SetSecretStore(std::make_unique<bvxtest::MemorySecretStore>(Secrets));
    }
    QHash<QString, QString> Secrets;
};

} // namespace

TEST(AdminStartup, TheLoginLeadsToTheMainWindowOnTheStaffPage)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    QDir().mkpath(home.filePath("config/Korvald/Brovix3"));
    QFile ini(home.filePath("config/Korvald/Brovix3/brovix.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    auto su = bvxtest::connectTestDb();
    // The port is taken from a live connection, so the settings point the program at the server
    // the tests use.
    ini.write("[server]\nport=" + QByteArray(PQport(su.get())) + "\nretry_count=3\n");
    // Closing flushes the text to disk before the program reads its settings.
    ini.close();
    RegisterAdminClasses();
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    bvxtest::SinkGuard sink(IDOK);

    int prompts = 0;
    // The login is answered from inside DataModuleCreate, so a timer started beforehand polls for
    // the splash until its password field is ready for input.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *splash = qobject_cast<TfrmSplash *>(DM ? DM->SplashForm() : nullptr);
        if (!splash || !splash->edPassword->isVisible() || splash->PwdState() != TfrmSplash::WAITING
            || !splash->edPassword->isEnabled() || prompts > 0)
            return;
        // Counted before the key press: handling Return may run the event loop, and another tick
        // must not type again.
        ++prompts;
        splash->edPassword->setText(QString::fromStdString(kPassword));
        QTest::keyClick(splash->edPassword, Qt::Key_Return);
    });
    answer.start();

    auto dm = std::make_unique<StartDM>();
    dm->Arguments = {QStringLiteral("bxAdmin"), QStringLiteral("-cs"),
                     QStringLiteral("oci://%1@%2").arg(QString::fromStdString(Staff().role), bvxtest::testDatabaseText()),
                     QStringLiteral("-lp1")};
    ASSERT_NO_THROW(dm->DataModuleCreate());
    answer.stop();
    EXPECT_EQ(prompts, 1);
    auto *main = qobject_cast<TfrmMain *>(frmMain.data());
    // Without a main window the text of the first message box seen is printed as the likely
    // reason.
    ASSERT_NE(main, nullptr) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen[0].Text.toStdString());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->TBXLabelItem1->text(), QStringLiteral("Персонал компании"));
    EXPECT_TRUE(main->ShownStaff().contains(Staff().id));
    // The status bar names the server and the staff member.
    auto *bar = main->findChild<TbvxStatusBar *>(QStringLiteral("tbxStatusBar"));
    ASSERT_NE(bar, nullptr);
    // Guards the reads of panels 1 and 2 below.
    ASSERT_GE(bar->PanelCount(), 3);
    EXPECT_EQ(bar->Panel(1)->Caption(), bvxtest::testDatabaseText());
    EXPECT_FALSE(bar->Panel(2)->Caption().isEmpty());
    EXPECT_EQ(dm->GetAppName(), QStringLiteral("Brovix3.Admin"));
    // The data module goes first, while the registered splash class and the global config still
    // exist.
    dm.reset();
    TbvxClassRegistry::UnregisterClass(QStringLiteral("TfrmSplash"));
    FreeGlobalConfig();
}
