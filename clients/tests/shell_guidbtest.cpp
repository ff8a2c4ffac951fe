// The clients program's shell over the test database: the start-up through the splash's login
// to the main window, the client tabs by rights and registered classes, the switching of the
// current client, the status bar, and the column chooser over a container of the program.
#include "shell/column_chooser.h"
#include "data_module.h"
#include "shell/info_window.h"
#include "main_window.h"
#include "register_classes.h"
#include "shell/splash.h"

#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/actions.h"
#include "ui/class_registry.h"
#include "ui/data_frame.h"
#include "ui/status_bar.h"

#include "memory_secret_store.h"
#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"
#include "wait_for.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace {

using bvxtest::exec;

// Tests the shell from two starting points. Startup runs the data module's whole start, with a
// timer that types into the login window while Start() is waiting. MainWindow skips the login by
// giving ConnectedDM a ready connection, and fills the window with small frames registered under
// the program's class names; they write the calls they get to g_log, so that tests can compare the
// order. The column chooser tests build on the second fixture for its loaded dictionary. Class
// registrations, rights and global pointers are shared by the process, so the fixtures undo their
// changes in TearDown.
const std::string kPassword = "Shell-Pass-2026";

// What the tab frames and the list were told, in order.
QStringList g_log;

// One class serves all three tabs. Its log entries begin with the name of the tab page it sits in,
// such as "tsClientInfo:client=5", so the tests can tell which frame was called.
class TestTab : public TswDataFrame, public IClientFrame
{
public:
    explicit TestTab(QObject *AOwner) : TswDataFrame(AOwner)
    {
        auto *l = new QVBoxLayout(this);
        l->addWidget(new QLabel(QStringLiteral("Вкладка клиента (тестовая рамка)"), this), 0, Qt::AlignTop);
    }
    void AfterInit() override { g_log << Name() + QStringLiteral(":after-init"); }
    void UpdateClient(qint64 ClientID) override { g_log << Name() + QStringLiteral(":client=%1").arg(ClientID); }
    void ConfigChanged() override { g_log << Name() + QStringLiteral(":config"); }
    // The frame is named after its parent, the tab page, because that is what differs between
    // instances. Without a parent it logs "?".
    QString Name() const { return parentWidget() ? parentWidget()->objectName() : QStringLiteral("?"); }
};

// Shows fixed rows and does no search of its own. A test sets Found and raises the list's events
// itself; refreshes and search requests only go to g_log.
class TestList : public TswDataFrame, public IClientListFrame
{
public:
    explicit TestList(QObject *AOwner) : TswDataFrame(AOwner)
    {
        OnRefresh = [](TswDataFrame *) { g_log << "list:refresh"; };
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        auto *rows = new QListWidget(this);
        rows->addItems({QStringLiteral("ООО «Ромашка»"), QStringLiteral("Иванов Иван Иванович"),
                        QStringLiteral("ЗАО «Связьинвест»")});
        l->addWidget(rows);
    }
    int FoundClientsCount() const override { return Found; }
    void SetSearchFlags(const QString &Flags) override { g_log << QStringLiteral("list:flags=") + Flags; }
    void SetSearchStr(const QString &Text) override { g_log << QStringLiteral("list:search=") + Text; }
    int Found = 0;
};

// Without the list class the main window is built with no left pane. In Startup this runs after
// RegisterClientsClasses, so that the test frames take these names over from the program's own.
void RegisterTestFrames(bool WithList)
{
    for (const char *name : {"TframeClientInfo", "TframeClientContracts", "TframeClientAccounts"})
        TbvxClassRegistry::Register<TestTab>(QString::fromLatin1(name));
    if (WithList)
        TbvxClassRegistry::Register<TestList>(QStringLiteral("TframeClientList"));
}

// Removes all four names whether or not they were registered: Open(false) leaves the list out, and
// a MainWindow test may not call Open at all.
void UnregisterTestFrames()
{
    for (const char *name : {"TframeClientInfo", "TframeClientContracts", "TframeClientAccounts", "TframeClientList"})
        TbvxClassRegistry::UnregisterClass(QString::fromLatin1(name));
}

QString DatabaseText() { return bvxtest::testDatabaseText(); }

// The role is created on the first call and kept for the rest of the process, so tests share one
// login. The insert ties it to the application by name; with no application of that name the
// select yields nothing and no row is added.
const bvxtest::StaffLogin &Staff()
{
    static const bvxtest::StaffLogin s = [] {
        bvxtest::StaffLogin login = bvxtest::createStaffLogin("shell", kPassword, "Сидоров");
        auto admin = bvxtest::connectTestDb();
        exec(admin.get(), "insert into user_app_belong_to (application_id, personal_id) select application_id, "
                              + std::to_string(login.id) + " from applications where name = 'Brovix3.Clients'");
        return login;
    }();
    return s;
}

// The program's data module with the session's command line of a start: the test database,
// the staff login, and the login prompt asked for.
class StartDM : public TDM
{
public:
    // Must be filled before DataModuleCreate(), since NewConnection() builds the connection from
    // it.
    QStringList Arguments;
    std::unique_ptr<TBrovix3Connection> NewConnection() override
    {
        return std::make_unique<TBrovix3Connection>(Arguments);
    }
    // The secret store is replaced after the base call has prepared the configuration. The one put
    // in is held in memory, so a start leaves the user's own store alone.
    void InitConfig() override
    {
        TDM::InitConfig();
        GlobalConfig()->SetSecretStore(std::make_unique<bvxtest::MemorySecretStore>(Secrets));
    }
    QHash<QString, QString> Secrets;
};

// Prepares a private home with a server configuration, then lets a test run a start with the
// answers it has queued. The program's real classes are registered as well, with the test frames
// on top.
class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        QDir().mkpath(home.filePath("config/Korvald/Brovix3"));
        QFile ini(home.filePath("config/Korvald/Brovix3/brovix.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        auto admin = bvxtest::connectTestDb();
        // The port comes from an open test connection, as it is known only at run time.
        ini.write("[server]\nport=" + QByteArray(PQport(admin.get())) + "\nretry_count=3\n");
        // Closed here, so that the text is in the file before the start reads it.
        ini.close();
        // Remembers what was registered before, so that TearDown takes away only the classes this
        // fixture added.
        registered = TbvxClassRegistry::RegisteredNames();
        RegisterClientsClasses();
        RegisterTestFrames(true);
        g_log.clear();
    }
    // The program's classes go too: the main window's tests show only the frames they register.
    void TearDown() override
    {
        // The timer goes first: its handler uses this fixture and the data module's splash.
        Answerer.reset();
        dm.reset();
        UnregisterTestFrames();
        for (const QString &name : TbvxClassRegistry::RegisteredNames())
            if (!registered.contains(name))
                TbvxClassRegistry::UnregisterClass(name);
        FreeGlobalConfig();
    }
    QStringList registered;
    // The arguments a start of the program gets: the database and user, the prompt on.
    void Start()
    {
        dm = std::make_unique<StartDM>();
        dm->Arguments = {QStringLiteral("bxClients"), QStringLiteral("-cs"),
                         QStringLiteral("oci://%1@%2").arg(QString::fromStdString(Staff().role), DatabaseText()),
                         QStringLiteral("-lp1")};
        // The login is asked for during this call, so AnswerLogins() must have been called before
        // Start(). Otherwise nobody types the password.
        dm->DataModuleCreate();
    }
    // Answers each login the splash asks for with the next password ("" closes the window).
    void AnswerLogins(const QStringList &Passwords)
    {
        // Shared, because the handler goes on counting after this function has returned.
        auto answered = std::make_shared<int>(0);
        auto *timer = new QTimer(qApp);
        // Replaces the timer of an earlier call, so a second AnswerLogins() starts over with its
        // own list.
        Answerer.reset(timer);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [this, answered, Passwords] {
            auto *splash = qobject_cast<TfrmSplash *>(DM ? DM->SplashForm() : nullptr);
            // WAITING means the window is ready for a password. While the previous one is still
            // being tried the tick does nothing, so each prompt uses up one answer.
            if (!splash || !splash->edPassword->isVisible() || splash->PwdState() != TfrmSplash::WAITING)
                return;
            // A login the user cannot type into: seen, and closed after a while.
            if (!splash->edPassword->isEnabled() || !splash->btnCancel->isEnabled()) {
                // At 20 ms a tick this gives the window about a second to become usable. It is
                // closed on the 51st dead tick, so the test ends with DeadLogin set and does not
                // hang.
                if (++DeadTicks > 50) {
                    DeadLogin = true;
                    splash->close();
                }
                return;
            }
            // With the answers used up, a further prompt is left alone and is not counted.
            if (*answered >= Passwords.size())
                return;
            ++Prompts;
            // Noted before typing, while the window is as the user sees it. The values of the
            // latest prompt remain; the flag starts as true, so a check for false also fails if no
            // prompt came.
            LoginShownServerRow = splash->cbServer->isVisible();
            LoginUser = splash->cbLogin->currentText();
            const QString password = Passwords[(*answered)++];
            if (password.isEmpty()) {
                splash->close();
            } else {
                splash->edPassword->setText(password);
                QTest::keyClick(splash->edPassword, Qt::Key_Return);
            }
        });
        timer->start();
    }
    QTemporaryDir home;
    std::unique_ptr<StartDM> dm;
    std::unique_ptr<QTimer> Answerer;
    int Prompts = 0;
    int DeadTicks = 0;
    bool DeadLogin = false;
    bool LoginShownServerRow = true;
    QString LoginUser;
};

TEST_F(Startup, WrongThenRightPasswordReachesTheMainWindow)
{
    bvxtest::SinkGuard sink(IDOK);
    AnswerLogins({QStringLiteral("wrong"), QString::fromStdString(kPassword)});
    ASSERT_NO_THROW(Start());
    // One prompt for the wrong password and another for the right one: the first failure must lead
    // back to the login, not end the start.
    EXPECT_EQ(Prompts, 2);
    // The database came with the start: only user and password were asked.
    EXPECT_FALSE(LoginShownServerRow);
    EXPECT_EQ(LoginUser, QString::fromStdString(Staff().role));
    // The wrong password was reported, the right one let the user in.
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    auto *main = qobject_cast<TfrmMain *>(frmMain.data());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(dm->Connection()->Connected());
    // Lower-cased, so the comparison does not depend on the case in which the connection reports
    // the user.
    EXPECT_EQ(dm->DBConnection()->User().toLower(), QString::fromStdString(Staff().role));
    EXPECT_EQ(dm->SplashForm(), nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->tbxStatusBar->Panel(1)->Caption(), dm->DBConnection()->Database());
    EXPECT_FALSE(main->tbxStatusBar->Panel(2)->Caption().isEmpty());
    // The diagnostic report names the login, never the password.
    TfrInfo info;
    const QString report = info.memInfo->toPlainText();
    EXPECT_TRUE(report.contains(QString::fromStdString(Staff().role), Qt::CaseInsensitive)) << report.toStdString();
    EXPECT_FALSE(report.contains(QString::fromStdString(kPassword))) << report.toStdString();
}

TEST_F(Startup, ReconnectAsksALoginThatCanBeTypedIntoAndConnectsAgain)
{
    bvxtest::SinkGuard sink(IDOK);
    AnswerLogins({QString::fromStdString(kPassword)});
    ASSERT_NO_THROW(Start());
    auto *main = qobject_cast<TfrmMain *>(frmMain.data());
    ASSERT_NE(main, nullptr);
    // The process id of the server's backend identifies the connection. A different id after the
    // reconnect proves that a new one was opened.
    const QString before = dm->DBConnection()->Select(QStringLiteral("select pg_backend_pid()"), QVariantList()).toString();
    // Set back to 0, so that the count below covers the reconnect alone.
    Prompts = 0;
    AnswerLogins({QString::fromStdString(kPassword)});
    main->acReconnect->trigger();
    EXPECT_FALSE(DeadLogin) << "the login window came up disabled";
    EXPECT_EQ(Prompts, 1);
    ASSERT_TRUE(dm->Connection()->Connected());
    EXPECT_NE(dm->DBConnection()->Select(QStringLiteral("select pg_backend_pid()"), QVariantList()).toString(), before);
    EXPECT_EQ(dm->SplashForm(), nullptr);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(main->acReconnect->isEnabled());
}

// Reads end their transaction: a session that only read holds no snapshot and no lock.
TEST_F(Startup, ASessionThatOnlyReadIsIdleNotIdleInTransaction)
{
    // The program's own frames, which read as they open.
    UnregisterTestFrames();
    // The names were just freed, so this puts the program's own classes back in place of the test
    // frames that SetUp had registered.
    RegisterClientsClasses();
    bvxtest::SinkGuard sink(IDOK);
    AnswerLogins({QString::fromStdString(kPassword)});
    ASSERT_NO_THROW(Start());
    ASSERT_NE(frmMain.data(), nullptr);
    QApplication::processEvents();
    TbuDBConnection *db = dm->DBConnection();
    db->Select(QStringLiteral("select count(*) from clients"), QVariantList());
    db->Select(QStringLiteral("select name from applications where name = :n"), {QStringLiteral("Brovix3.Clients")});
    // The idle rounds of the window run meanwhile, as they do while the user reads.
    QTest::qWait(1500);
    auto admin = bvxtest::connectTestDb();
    std::string state;
    // Only the server's end of a read's commit is waited for here, with no event of the program.
    QDeadlineTimer deadline(2000);
    // Polls every 20 ms for at most 2 seconds. msleep() does not run Qt events, so the program
    // gets no chance to end a transaction in the meantime.
    do {
        QThread::msleep(20);
        // Gathers the distinct states of all sessions of the staff role. The result is "idle" only
        // if each of them is; one left open would give "idle,idle in transaction".
        state = bvxtest::scalar(admin.get(), "select string_agg(distinct state, ',') from pg_stat_activity "
                                             "where usename = '" + Staff().role + "'");
    } while (state != "idle" && !deadline.hasExpired());
    EXPECT_EQ(state, "idle") << bvxtest::scalar(admin.get(), "select string_agg(state || ': ' || query, E'\\n') "
                                                             "from pg_stat_activity where usename = '" + Staff().role + "'");
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(Startup, ClosingTheLoginCancelsTheStart)
{
    bvxtest::SinkGuard sink(IDOK);
    // The empty second answer makes the handler close the window, so the start is cancelled after
    // one failed attempt.
    AnswerLogins({QStringLiteral("wrong"), QString()});
    ASSERT_NO_THROW(Start());
    EXPECT_EQ(Prompts, 2);
    EXPECT_EQ(frmMain.data(), nullptr);
    EXPECT_EQ(dm->SplashForm(), nullptr);
    // The connection object may be gone or may still exist unconnected; both count as a cancelled
    // start.
    EXPECT_FALSE(dm->Connection() && dm->Connection()->Connected());
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

// ---- the main window over a connected data module ----

class TestConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

// Replaces the login with a connection that is already open. The cast in ConnectToDatabase() holds
// because NewConnection() creates nothing but a TestConnection.
class ConnectedDM : public TDM
{
public:
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TestConnection>(); }
    bool ConnectToDatabase() override
    {
        static_cast<TestConnection *>(Connection())->SetConnection(bvxtest::makeConn(), QString(), crConnected);
        return true;
    }
};

// Builds the main window on demand over a connected data module. Tests call Open() for the window
// and Deny() to take away a right; TearDown removes the rows that Deny() wrote.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        dm = std::make_unique<ConnectedDM>();
        // The steps of a start are made one by one here, so the global pointer is set by hand
        // before them. The dictionary is loaded before the connection is opened, and
        // AfterConnect() comes last.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Drops the rights remembered from an earlier test, so they are looked up again for this
        // one.
        TbvxPermissions::Reset();
        g_log.clear();
    }
    void TearDown() override
    {
        // The window goes first, while the frame classes, the data module and the dictionary it
        // works with still exist.
        window.reset();
        UnregisterTestFrames();
        auto c = bvxtest::connectTestDb();
        // Deletes just the kind of row Deny() adds: verb B, permission 0, with no application and
        // no group. The objects follow afterwards, since the rows in app_sec refer to them by
        // obj_id, and only those marked 'shelltest' go.
        for (const std::string &obj : denied)
            exec(c.get(), "delete from app_sec s using app_sec_objects o where s.obj_id = o.obj_id and o.obj_code = '"
                              + obj + "' and o.application_id is null and s.verb = 'B' and s.permission = 0 "
                                      "and s.application_id is null and s.personal_group_id is null");
        exec(c.get(), "delete from app_sec_objects where area = 'shelltest'");
        dm->FreeDictionary();
        dm->FreeConnection();
        dm.reset();
        FreeGlobalConfig();
    }
    // The classes are registered before the window is built, because it decides by them which
    // panes and tabs to show. The fixture keeps ownership, and the reference is valid until window
    // is reset.
    TfrmMain &Open(bool WithList = true)
    {
        RegisterTestFrames(WithList);
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        QApplication::processEvents();
        return *window;
    }
    // Hidden tabs stay in the tab widget and keep their index, so each one is asked whether it is
    // visible. The names come in tab order.
    QStringList VisibleTabs() const
    {
        QStringList r;
        for (int i = 0; i < window->tcFrames->count(); ++i)
            if (window->tcFrames->isTabVisible(i))
                r << window->tcFrames->widget(i)->objectName();
        return r;
    }
    QString Active() const { return window->tcFrames->currentWidget()->objectName(); }
    void Deny(const QString &Object)
    {
        auto c = bvxtest::connectTestDb();
        const std::string obj = Object.toStdString();
        // The schema may register the object itself: then only the test's deny row is its own.
        exec(c.get(), "insert into app_sec_objects (obj_code, verbs, area) select '" + obj
                          + "', 'B', 'shelltest' where not exists (select 1 from app_sec_objects "
                            "where application_id is null and obj_code = '" + obj + "')");
        // Adds the deny row only if there is none yet for this object and verb, so denying the
        // same object twice leaves one row.
        exec(c.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, 'B', 0 from app_sec_objects o "
                      "where application_id is null and obj_code = '" + obj + "' and not exists (select 1 from app_sec s "
                      "where s.obj_id = o.obj_id and s.verb = 'B' and s.application_id is null and s.personal_group_id is null)");
        denied.push_back(obj);
        // Makes the next check read the new row. Tabs already shown do not change until the test
        // calls InitClientArea().
        TbvxPermissions::Reset();
    }
    QTemporaryDir home;
    std::unique_ptr<ConnectedDM> dm;
    std::unique_ptr<TfrmMain> window;
    std::vector<std::string> denied;
};

TEST_F(MainWindow, TabsFollowRegisteredClassesAndRights)
{
    TfrmMain &w = Open();
    // Only the tabs with a registered frame class show; the first one is active and made.
    EXPECT_EQ(VisibleTabs(), QStringList({"tsClientInfo", "tsContracts", "tsClientAccounts"}));
    EXPECT_EQ(Active(), QStringLiteral("tsClientInfo"));
    // Three tabs are visible but only one frame exists: a frame is made when its tab is first
    // shown.
    EXPECT_EQ(w.Frames().size(), 1u);
    EXPECT_NE(w.FindFrame(QStringLiteral("TframeClientInfo")), nullptr);
    EXPECT_TRUE(w.ShowTab(w.findChild<QWidget *>(QStringLiteral("tsClientAccounts"))));
    // No class is registered for the frame of this tab, so it cannot be shown, and the active tab
    // stays where it was.
    EXPECT_FALSE(w.ShowTab(w.findChild<QWidget *>(QStringLiteral("tsBills"))));
    EXPECT_EQ(Active(), QStringLiteral("tsClientAccounts"));

    // Without the right on the accounts the active accounts tab goes; the tab before it takes over.
    TbuDataContainer *accounts = dm->Database()->FindContainer(QStringLiteral("accounts"));
    ASSERT_NE(accounts, nullptr);
    // The object of the right is the container's reference name if it has one, otherwise its own
    // name.
    Deny(accounts->RefName().isEmpty() ? accounts->Name() : accounts->RefName());
    w.InitClientArea(false);
    EXPECT_EQ(VisibleTabs(), QStringList({"tsClientInfo", "tsContracts"}));
    EXPECT_EQ(Active(), QStringLiteral("tsContracts"));

    // Hiding the first tab while active selects the one after it.
    w.tcFrames->setCurrentIndex(0);
    Deny(QStringLiteral("client_info"));
    w.InitClientArea(false);
    EXPECT_EQ(VisibleTabs(), QStringList({"tsContracts"}));
    EXPECT_EQ(Active(), QStringLiteral("tsContracts"));
}

TEST_F(MainWindow, TheShownTabLearnsTheClientWhenItChanges)
{
    TfrmMain &w = Open();
    IClientListFrame *list = w.ClientList();
    ASSERT_NE(list, nullptr);
    // With no client chosen yet, the new frame is first told that it is initialised and then given
    // client 0.
    EXPECT_EQ(g_log, QStringList({"tsClientInfo:after-init", "tsClientInfo:client=0"}));
    g_log.clear();

    list->OnClickOrDblClick(5, false);
    list->OnClickOrDblClick(5, false); // another row of the same client
    EXPECT_EQ(g_log, QStringList({"tsClientInfo:client=5"}));
    EXPECT_EQ(w.ClientID(), 5);

    g_log.clear();
    // Showing the contracts tab creates its frame, which is told the current client 5 at once. The
    // click that follows brings 7.
    w.tcFrames->setCurrentWidget(w.findChild<QWidget *>(QStringLiteral("tsContracts")));
    list->OnClickOrDblClick(7, false);
    // Only the shown tab is told; the card learns the client when it is shown again.
    EXPECT_EQ(g_log, QStringList({"tsContracts:after-init", "tsContracts:client=5", "tsContracts:client=7"}));
    g_log.clear();
    w.tcFrames->setCurrentIndex(0);
    EXPECT_EQ(g_log, QStringList({"tsClientInfo:client=7"}));

    // F5: every frame forgets its client, the list searches again, the shown one reloads.
    g_log.clear();
    // The hidden contracts frame also gets 0, so it must load again when it is next shown. The
    // shown frame gets its client 7 back only after the list has refreshed.
    w.acRefresh->trigger();
    EXPECT_EQ(g_log, QStringList({"tsClientInfo:client=0", "tsContracts:client=0", "list:refresh",
                                  "tsClientInfo:client=7"}));

    // No client: the shown tab is told 0.
    g_log.clear();
    list->OnClickOrDblClick(0, false);
    EXPECT_EQ(g_log, QStringList({"tsClientInfo:client=0"}));

    // The count of the last search goes to the first panel.
    static_cast<TestList *>(w.frameClientList)->Found = 3;
    // Raised by hand, as the list would do after a search. The window then asks
    // FoundClientsCount() for the number.
    list->OnAfterSearch();
    EXPECT_EQ(w.tbxStatusBar->Panel(0)->Caption(), QStringLiteral("Найдено клиентов: 3"));
    // Command-line requests reach the list.
    g_log.clear();
    w.SetSearchFlags(QStringLiteral("c"));
    w.SetSearchStr(QStringLiteral("Иванов"));
    EXPECT_EQ(g_log, QStringList({"list:flags=c", "list:search=Иванов"}));
}

TEST_F(MainWindow, WithoutAListTheLeftPaneIsAbsent)
{
    TfrmMain &w = Open(false);
    EXPECT_EQ(w.frameClientList, nullptr);
    EXPECT_EQ(w.swSplitter1, nullptr);
    EXPECT_EQ(w.ClientList(), nullptr);
    // The client tabs do not depend on the list: all three registered ones still show.
    EXPECT_EQ(VisibleTabs().size(), 3);
}

TEST_F(MainWindow, TrayModeSurvivesARestart)
{
    Open();
    EXPECT_FALSE(window->acMinimizeToTray->isChecked());
    window->acMinimizeToTray->trigger();
    EXPECT_TRUE(window->acMinimizeToTray->isChecked());
    // Destroying the window and building another over the same home and configuration acts as a
    // restart: the tick can only come back from what was stored.
    window.reset();
    UnregisterTestFrames();
    Open();
    EXPECT_TRUE(window->acMinimizeToTray->isChecked());
}

TEST_F(MainWindow, AnotherDatabaseClosesTheTabFramesAnotherUserKeepsThem)
{
    TfrmMain &w = Open();
    w.ClientList()->OnClickOrDblClick(5, false);
    ASSERT_EQ(w.Frames().size(), 1u);
    auto *session = static_cast<TestConnection *>(dm->Connection());
    ASSERT_TRUE(dm->OnReconnect);
    // Only the session's user changes here, so client 5 still means the same row and its frame may
    // stay. After the change of database below the number means nothing, so the client becomes 0
    // and the frames go.
    session->SetConnection(bvxtest::makeConn(), QString(), crUserChanged);
    dm->OnReconnect(dm.get());
    EXPECT_EQ(w.Frames().size(), 1u);
    EXPECT_EQ(w.ClientID(), 5);
    session->SetConnection(bvxtest::makeConn(), QString(), crDataBaseChanged);
    dm->OnReconnect(dm.get());
    EXPECT_TRUE(w.Frames().empty());
    EXPECT_EQ(w.ClientID(), 0);
    // The next showing makes the frame again, for no client.
    g_log.clear();
    w.ShowActivePage(false);
    EXPECT_EQ(g_log, QStringList({"tsClientInfo:after-init", "tsClientInfo:client=0"}));
}

TEST_F(MainWindow, WorkDatePanel)
{
    TfrmMain &w = Open();
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    struct Case
    {
        const char *name;
        QDateTime custom; // invalid: none set
        QString format;
        bool red;
    };
    // The time appears only if the work date has one: midnight on 9 March 2026 reads "09.03.2026
    // (понедельник)", while 14:05:07 on that day puts the time before the weekday.
    const Case cases[] = {
        {"no work date: today, default colour", QDateTime(), "dd.MM.yyyy (dddd)", false},
        {"a day: red, no time", QDateTime(QDate(2026, 3, 9), QTime(0, 0)), "dd.MM.yyyy (dddd)", true},
        {"a day and time: red, with the time", QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7)),
         "dd.MM.yyyy hh:mm:ss (dddd)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid date in the table becomes 0, the value for no custom work date.
        dm->SetCustomWorkDate(c.custom.isValid() ? QDateTimeToDateTime(c.custom) : 0);
        w.acIdleEventerUpdate();
        TbvxStatusPanel *panel = w.tbxStatusBar->Panel(3);
        // Today's row is formatted without a time, so the moments between the update and this call
        // do not show in the text.
        const QDateTime shown = c.custom.isValid() ? c.custom : QDateTime::currentDateTime();
        EXPECT_EQ(panel->Caption(), ru.toString(shown, c.format));
        EXPECT_EQ(panel->palette().color(QPalette::WindowText) == QColor(Qt::red), c.red);
    }
    dm->SetCustomWorkDate(0);
}

TEST_F(MainWindow, MainWindowShot)
{
    TfrmMain &w = Open();
    w.resize(900, 560);
    // Set before OnAfterSearch(), which is when the window reads the count for its status bar.
    static_cast<TestList *>(w.frameClientList)->Found = 12;
    w.ClientList()->OnAfterSearch();
    w.ClientList()->OnClickOrDblClick(1, false);
    QApplication::processEvents();
    bvxtest::SaveShot(&w, QStringLiteral("clients_main_window"));
}

// ---- column chooser ----

class ColumnChooser : public MainWindow
{
protected:
    TbuDataContainer *Clients() { return dm->Database()->FindContainer(QStringLiteral("clients")); }
    // The fields belong to the container, so the pointers can be compared directly with what the
    // chooser returns.
    QList<TbuField *> Preset()
    {
        TbuDataContainer *c = Clients();
        return {c->FindField(u"code"), c->FindField(u"name")};
    }
    // Shows the chooser modally and runs Act on it once it is up; returns the modal result.
    int RunModal(TfrmProxyColumns &F, const std::function<void()> &Act)
    {
        // Polls every 10 ms until the dialog is both visible and modal, because keys sent earlier
        // would not reach its modal loop.
        auto *timer = new QTimer(&F);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, &F, [&F, timer, &Act] {
            if (!F.isVisible() || !F.IsModal())
                return;
            // Stopped before Act, which may process events: the timer must not start Act a second
            // time. deleteLater() is used because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            Act();
        });
        timer->start();
        return F.ShowModal();
    }
};

TEST_F(ColumnChooser, TicksAreKeptByOkAndTheCloseBoxAndDroppedByEscape)
{
    TbuDataContainer *c = Clients();
    ASSERT_NE(c, nullptr);
    struct Case
    {
        const char *name;
        std::function<void(TfrmProxyColumns &)> close;
        int result;
    };
    // Closing by the window's box counts as OK, just like Enter. Only Escape gives mrCancel.
    const Case cases[] = {
        {"Enter", [](TfrmProxyColumns &F) { QTest::keyClick(F.vstColumns, Qt::Key_Return); }, mrOk},
        {"close box", [](TfrmProxyColumns &F) { F.close(); }, mrOk},
        {"Escape", [](TfrmProxyColumns &F) { QTest::keyClick(F.vstColumns, Qt::Key_Escape); }, mrCancel},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TfrmProxyColumns f(nullptr, c, false);
        f.SetVisibleFieldList(Preset());
        const int result = RunModal(f, [&] {
            for (int i = 0; i < f.vstColumns->topLevelItemCount(); ++i)
                if (f.NodeField(i) == c->FindField(u"name")) {
                    EXPECT_EQ(f.vstColumns->topLevelItem(i)->checkState(0), Qt::Checked);
                    f.vstColumns->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
                }
            // Comes after the ticks are changed, since it ends the modal loop and RunModal() then
            // returns.
            k.close(f);
        });
        EXPECT_EQ(result, k.result);
        // After Escape only the modal result is checked; the list matters to a caller just when
        // the result is mrOk.
        if (k.result == mrOk) {
            EXPECT_EQ(f.VisibleFieldList(), QList<TbuField *>({c->FindField(u"code")}));
        }
    }
}

TEST_F(ColumnChooser, ListsVisibleFieldsAndReturnsThePresetUnchanged)
{
    TbuDataContainer *c = Clients();
    // Searches the metadata for a field that is hidden but not ignored. There may be none, in
    // which case the check inside the loop is skipped.
    TbuField *hidden = nullptr;
    for (int i = 0; i < c->Fields()->Count() && !hidden; ++i)
        if (!c->Fields()->Items(i)->IsIgnored() && c->Fields()->Items(i)->NotVisible())
            hidden = c->Fields()->Items(i);
    TbuField *ignored = c->FindField(u"remark");
    ASSERT_NE(ignored, nullptr);
    // Marks a field of the loaded dictionary as ignored for this test; the last line takes the
    // flag off again. Such a field must not be listed even when all fields are asked for.
    ignored->SetOptions(ignored->Options() | ffuIgnored);
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "all fields" : "visible fields");
        TfrmProxyColumns f(nullptr, c, all);
        f.SetVisibleFieldList(Preset());
        RunModal(f, [&] { QTest::keyClick(f.vstColumns, Qt::Key_Return); });
        EXPECT_EQ(f.VisibleFieldList(), Preset());
        QList<TbuField *> listed;
        for (int i = 0; i < f.vstColumns->topLevelItemCount(); ++i)
            listed << f.NodeField(i);
        EXPECT_FALSE(listed.contains(ignored));
        EXPECT_TRUE(listed.contains(c->FindField(u"code")));
        if (hidden) {
            // Both sides are booleans: the hidden field must be absent from the short list and
            // present in the full one.
            EXPECT_EQ(listed.contains(hidden), all) << hidden->Name().toStdString();
        }
    }
    ignored->SetOptions(ignored->Options() & ~TbuFieldOptions(ffuIgnored));
}

TEST_F(ColumnChooser, KeepsItsPlacement)
{
    // The first chooser lives in an inner block, so it is closed and destroyed before the second
    // is built. It is left with Escape, which drops the ticks but must still keep the placement.
    const QRect placed(140, 120, 260, 330);
    {
        TfrmProxyColumns f(nullptr, Clients(), false);
        RunModal(f, [&] {
            f.setGeometry(placed);
            QTest::keyClick(f.vstColumns, Qt::Key_Escape);
        });
    }
    TfrmProxyColumns f(nullptr, Clients(), false);
    QRect seen;
    RunModal(f, [&] {
        seen = f.geometry();
        QTest::keyClick(f.vstColumns, Qt::Key_Escape);
    });
    EXPECT_EQ(seen.size(), placed.size());
    EXPECT_EQ(seen.topLeft(), placed.topLeft());
}

TEST_F(ColumnChooser, ColumnChooserShot)
{
    TfrmProxyColumns f(nullptr, Clients(), false);
    f.SetVisibleFieldList(Preset());
    RunModal(f, [&] {
        // Taken while the dialog is still open; the Escape after it ends the modal loop.
        bvxtest::SaveShot(&f, QStringLiteral("clients_column_chooser"));
        QTest::keyClick(f.vstColumns, Qt::Key_Escape);
    });
}

TEST_F(MainWindow, InformationWindowShot)
{
    TfrInfo info;
    info.show();
    QApplication::processEvents();
    EXPECT_TRUE(info.memInfo->toPlainText().contains(QStringLiteral("Connection Info")));
    bvxtest::SaveShot(&info, QStringLiteral("clients_information_window"));
}

} // namespace
