#pragma once
// A program started as its user starts it, over the demo database: the data module's own
// start-up shows the login, the password is typed into it, the session's server check admits
// the login for the program's application name, and the program's main window opens. Nothing of
// the start-up is bypassed; only the settings file, the secret store and the message boxes are
// the test's.
//
// StartProgram<TDM>(role, password): the result tells whether the main window opened, whether
// the session is connected as that login and that program, and what the message boxes said.
#include "base/global_config.h"
#include "session/session.h"
#include "shell/client_choosers.h"
#include "shell/splash.h"
#include "ui/data_module.h"

#include "memory_secret_store.h"
#include "message_boxes.h"
#include "private_home.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace bvxtest {

// Report scripts choose clients in every program that shows reports: its start-up installs the
// client choosers (a script's SelectClient answers "not in this program" otherwise).
inline void ExpectReportClientChoosers()
{
    EXPECT_TRUE(bool(ClientChoosers().ChooseClient));
    EXPECT_TRUE(bool(ClientChoosers().ChooseClients));
}

struct ProgramStart {
    bool mainWindowShown = false; // the program's main window exists and is visible
    bool connected = false;       // the session is connected
    QString appName;              // the application the server check found
    qint32 appId = 0;
    qint32 userId = 0;            // the staff member the session belongs to
    int prompts = 0;              // times the login asked for the password
    QString boxes;                // the texts of the message boxes shown, one a line
    std::string sessionRow;       // the server's user_sessions row of the session: "<app> <login>"
};

template <class TModule>
class TStartDM : public TModule
{
public:
    QStringList Arguments;
    QHash<QString, QString> Secrets;
    std::unique_ptr<TBrovix3Connection> NewConnection() override
    {
        return std::make_unique<TBrovix3Connection>(Arguments);
    }
    void InitConfig() override
    {
        TModule::InitConfig();
        // No desktop secret store in a test: nothing is kept outside the process.
        GlobalConfig()->SetSecretStore(std::make_unique<MemorySecretStore>(Secrets));
    }
};

// The staff member "role" of the demo database, with the right to start the application app
// given to him alone (he is in the operators' group, which does not have it).
inline void GrantProgram(const std::string &role, const std::string &app)
{
    auto su = connectTestDb();
    exec(su.get(), "insert into user_app_belong_to (application_id, personal_id) "
                   "select a.application_id, p.personal_id from applications a, personal p "
                   "where a.name = " + lit(su.get(), app) + " and p.user_login = upper(" + lit(su.get(), role)
                       + ") on conflict do nothing");
}

// A login of the operators' group of its own (the group's programs are those of the demo).
inline std::string OperatorLogin(const std::string &base, const std::string &password)
{
    const std::string role = roleName(base);
    auto su = connectTestDb();
    createRole(su.get(), role, password);
    if (scalar(su.get(), "select count(*) from personal where user_login = upper(" + lit(su.get(), role) + ")") == "0")
        addPerson(su.get(), role, "Оператор " + base,
                  std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
    return role;
}

// How the program is started: by default with "-cs" and the login's passwordless string and
// the login prompt on; Arguments (after the program's name) replace that. With Type false no
// password is typed into a login that asks. While is run with the program up, before it ends.
struct StartOptions {
    QStringList Arguments;
    bool Type = true;
    std::function<void()> While;
    QByteArray Ini; // more lines of the settings file
};

template <class TModule>
ProgramStart StartProgram(const std::string &role, const std::string &password, const StartOptions &options = {})
{
    ProgramStart result;
    QTemporaryDir home;
    if (!home.isValid())
        return result;
    UsePrivateHome(home);
    QDir().mkpath(home.filePath("config/Korvald/Brovix3"));
    QFile ini(home.filePath("config/Korvald/Brovix3/brovix.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return result;
    auto su = connectTestDb();
    ini.write("[server]\nport=" + QByteArray(PQport(su.get())) + "\nretry_count=3\n" + options.Ini);
    ini.close();
    SinkGuard sink(IDOK);

    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *splash = qobject_cast<TfrmSplash *>(DM ? DM->SplashForm() : nullptr);
        if (!splash || !splash->edPassword->isVisible() || splash->PwdState() != TfrmSplash::WAITING
            || !splash->edPassword->isEnabled())
            return;
        // A second prompt means the first login failed: the start is given up, not retried.
        if (++result.prompts > 1 || !options.Type) {
            splash->btnCancel->click();
            return;
        }
        splash->edPassword->setText(QString::fromStdString(password));
        QTest::keyClick(splash->edPassword, Qt::Key_Return);
    });
    answer.start();

    auto dm = std::make_unique<TStartDM<TModule>>();
    dm->Arguments = {QStringLiteral("bxTest")};
    dm->Arguments += options.Arguments.isEmpty()
                         ? QStringList{QStringLiteral("-cs"),
                                       QStringLiteral("oci://%1@%2").arg(QString::fromStdString(role), testDatabaseText()),
                                       QStringLiteral("-lp1")}
                         : options.Arguments;
    try {
        dm->DataModuleCreate();
    } catch (const std::exception &e) {
        result.boxes += QString::fromUtf8(e.what()) + QLatin1Char('\n');
    }
    answer.stop();
    QApplication::processEvents();
    for (const TMessageBoxRequest &b : Boxes::seen)
        result.boxes += b.Text + QLatin1Char('\n');
    if (QWidget *main = frmMain.data())
        result.mainWindowShown = main->isVisible();
    if (TBrovix3Connection *c = dm->Connection()) {
        result.connected = c->Connected();
        if (result.connected) {
            result.appName = c->DataBaseInfo()->AppName;
            result.appId = c->ApplicationID();
            result.userId = c->UserInfo()->ID;
            if (TbuDBConnection *db = dm->DBConnection()) {
                // The server's own record of the session, as its backend registered it.
                const std::string pid = std::to_string(db->SessionSID());
                try {
                    result.sessionRow = scalar(su.get(), "select coalesce(a.name, '-') || ' ' || coalesce(p.user_login, '-') "
                                                         "from user_sessions s left join applications a on a.application_id = s.application_id "
                                                         "left join personal p on p.personal_id = s.personal_id "
                                                         "where s.sid = " + pid + " and s.end_dt is null "
                                                         "order by s.session_id desc limit 1");
                } catch (const std::exception &e) {
                    result.sessionRow = std::string("no session row: ") + e.what();
                }
            }
        }
    }
    if (options.While)
        options.While();
    dm.reset();
    if (QWidget *main = frmMain.data())
        delete main;
    FreeGlobalConfig();
    return result;
}

} // namespace bvxtest

namespace bvxtest {

// The demo's logins: the administrator may start every program, ivanov those of the operators.
inline const std::string kAdminRole = "petrov", kAdminPassword = "Petrov2026";
inline const std::string kOperatorRole = "ivanov", kOperatorPassword = "Ivanov2026";
inline const std::string kOwnOperatorPassword = "Operator-Start-2026";

// The program started by the login opens its main window, connected as that login and program.
template <class TModule>
void ExpectProgramStarts(const std::string &role, const std::string &password, const QString &app)
{
    const ProgramStart s = StartProgram<TModule>(role, password);
    const std::string boxes = s.boxes.toStdString();
    EXPECT_EQ(s.prompts, 1) << boxes;
    EXPECT_TRUE(s.mainWindowShown) << boxes;
    EXPECT_TRUE(s.connected) << boxes;
    EXPECT_EQ(s.appName.toStdString(), app.toStdString());
    EXPECT_GT(s.appId, 0);
    EXPECT_GT(s.userId, 0);
    EXPECT_EQ(s.sessionRow, app.toStdString() + " " + QString::fromStdString(role).toUpper().toStdString());
    EXPECT_EQ(boxes, "");
}

} // namespace bvxtest
