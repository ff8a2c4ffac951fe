// bxWinService's main window over a worker of the test database: the poll steps (paused,
// processed, idle), the log's collapsing of repeated lines, the deferred close, and its shot.
#include <gtest/gtest.h>

#include "fake_report_runner.h"
#include "main_window.h"
#include "win_srv_man.h"

#include "shell/about.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "next_modal.h"
#include "private_home.h"

#include "shots.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace bvxtest;

namespace {

const char *const kPassword = "winsrv-ui-Secret-1";

// A settings store of the test's own, in a private home.
void UseTestSettings(QTemporaryDir &AHome, const char *AKey)
{
    bvxtest::UsePrivateHome(AHome);
    // The config is process-wide, so the one left by an earlier test is freed first. AKey ends the
    // path of the new store, so tests with different keys keep separate settings.
    FreeGlobalConfig();
    RegisterStandardSections(
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\") + QString::fromLatin1(AKey)), QString());
}

// Each test gets a new window on a freshly connected staff login, while the login itself is made
// once for the suite. Checks go through a second connection, su, so they see what the worker has
// committed and not what it still holds in a transaction.
class WorkerWindow : public ::testing::Test
{
protected:
    static StaffLogin staff;
    static void SetUpTestSuite()
    {
        staff = createStaffLogin("winsrv_ui", kPassword, "Обработчик");
        // Gives the right to process the queue. The conflict clause lets the suite run again on a
        // database that already holds the row.
        exec(connectTestDb().get(), "insert into app_sec (obj_id, verb, permission) select obj_id, 'E', 1 "
                                    "from app_sec_objects where obj_code = 'win_srv_queue_process' "
                                    "and application_id is null on conflict do nothing");
    }
    void SetUp() override
    {
        su = connectTestDb();
        // Emptying both queues lets the tests read win_srv_queue and mail_queue without a where
        // clause: whatever is there belongs to the running test.
        exec(su.get(), "delete from win_srv_queue; delete from mail_queue; update win_srv_queue_job set is_enabled = 1");
        db.SetDatabase(QString::fromStdString(testHost() + "/" + testDatabaseName()));
        db.SetUser(QString::fromStdString(staff.role));
        db.SetPassword(QString::fromUtf8(kPassword));
        db.SetLoginPrompt(lmNone);
        db.Connect();
        w = std::make_unique<TfrmMain>(nullptr, db, runner, folder.path());
    }
    // The window goes while the connection, the runner and the folder it was built with still
    // exist.
    void TearDown() override { w.reset(); }

    // Adds a waiting task with one report row and one recipient, so a processed task puts one mail
    // into mail_queue. The id returned by the first insert ties the two rows together.
    void AddTask(const std::string &name)
    {
        const std::string id = scalar(su.get(), "insert into win_srv_queue (name, queue_type) values (" + lit(su.get(), name)
                                                    + ", 'single_report') returning win_srv_queue_id");
        exec(su.get(), "insert into win_srv_queue_reports (win_srv_queue_id, report_id, export_filter_name, file_name, "
                       "mail_list, subject) values (" + id + ", 7, 'TfrxPDFExport', 'Счета', 'buh@example.net', 'Счета')");
    }
    QStringList Lines() const
    {
        // The log without its time stamps: empty lines are dropped, then 21 characters are cut
        // from each line, 10 for the date, a space, 8 for the time, and the colon with its space.
        QStringList l = w->Log()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &s : l)
            s = s.mid(21); // "dd.mm.yyyy hh:nn:ss: "
        return l;
    }
    std::string q(const std::string &sql) { return scalar(su.get(), sql); }

    PGconnPtr su;
    TbvxOraConnection db;
    TFakeRunner runner;
    QTemporaryDir folder;
    std::unique_ptr<TfrmMain> w;
};
StaffLogin WorkerWindow::staff;

TEST_F(WorkerWindow, StartsPausedPingsOnceAndStopsTheTimer)
{
    AddTask("Счета за месяц");
    EXPECT_TRUE(w->Paused()) << "the default of run_paused";
    // The first poll comes from the event loop, which this macro keeps running while it waits.
    // Both conditions are needed: the log has lines and the timer has stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!Lines().isEmpty() && !w->Timer()->isActive(), 3000);
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("Задание запущено, заданий в очереди: 1"),
                                    QStringLiteral("Опрос состояния очереди и обработка заданий приостановлены")}));
    // The ping counted the task, but a paused window must not pull it.
    EXPECT_EQ(q("select process_state from win_srv_queue"), "waiting");
    // Pausing the window and stopping the job are separate: SetUp enabled the job, so it can still
    // be stopped here although this window is paused.
    EXPECT_TRUE(w->acStopJob->isEnabled());
    EXPECT_FALSE(w->acStartJob->isEnabled());
}

TEST_F(WorkerWindow, AProcessedTaskBringsTheNextPollInASecondThenTheInterval)
{
    AddTask("Первое");
    AddTask("Второе");
    w->SetPaused(false);
    // Refresh is called directly, so the test doesn't wait for the timer. One call processes one
    // task: the first two calls take the two tasks, the third finds none and goes back to 30000
    // ms.
    w->Refresh();
    EXPECT_EQ(w->Timer()->interval(), 1000);
    EXPECT_TRUE(w->Timer()->isActive());
    w->Refresh();
    w->Refresh();
    EXPECT_EQ(q("select string_agg(process_state, ',') from win_srv_queue"), "done,done");
    EXPECT_EQ(w->Timer()->interval(), 30000) << "nothing processed: the configured interval";
    EXPECT_TRUE(Lines().contains(QStringLiteral("Начинаем обработку задания: Второе")));
}

TEST_F(WorkerWindow, RepeatedMessagesKeepOneLineAndAModalWindowDefersThePoll)
{
    // With the timer stopped and the log emptied, the lines counted below are those the test
    // writes itself.
    w->Timer()->stop();
    w->Log()->clear();
    for (int i = 0; i < 3; ++i)
        w->LogMessage(QStringLiteral("Задание запущено, заданий в очереди: 0"));
    w->LogMessage(QStringLiteral("другое"));
    w->LogMessage(QStringLiteral("другое"));
    // Five messages leave two lines: three equal ones make the first, two equal ones the second.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("Задание запущено, заданий в очереди: 0"), QStringLiteral("другое")}));

    AddTask("Ждёт");
    w->SetPaused(false);
    QDialog modal;
    // The zero timer fires inside the event loop of exec(), so Refresh runs while the dialog is
    // open. The reject() then ends exec(), which would otherwise not return.
    QTimer::singleShot(0, &modal, [&] {
        w->Refresh();
        modal.reject();
    });
    modal.exec();
    // The deferred poll is tried again in a second, not after the full interval, though no task
    // was processed.
    EXPECT_EQ(w->Timer()->interval(), 1000);
    EXPECT_EQ(q("select process_state from win_srv_queue"), "waiting") << "no poll under a modal window";
}

TEST_F(WorkerWindow, WorkerWindowShot)
{
    AddTask("Счета за декабрь: рассылка бухгалтерии");
    AddTask("Акт сверки ООО «Ромашка»");
    w->SetPaused(false);
    w->show();
    // Two polls for the two tasks and a third that finds the queue empty, so the shot also shows
    // the idle state.
    w->Refresh();
    w->Refresh();
    w->Refresh();
    QApplication::processEvents();
    EXPECT_EQ(q("select count(*) from mail_queue"), "2");
    SaveShot(w.get(), QStringLiteral("worker_main_window"));
}

// The help menu's entries follow the settings and the debug level; refresh all re-arms the poll.
TEST_F(WorkerWindow, SupportEntryFollowsTheSiteDatasetsTheDebugLevelAndRefreshAllPolls)
{
    QTemporaryDir home;
    // The window was built by SetUp, before this store existed, so what follows depends on Refresh
    // reading the settings anew.
    UseTestSettings(home, "WinServiceTest");
    w->SetPaused(true);
    w->Refresh();
    EXPECT_FALSE(w->acAskSupport->isVisible()) << "no tracker configured";
    EXPECT_FALSE(w->acDatasets->isVisible()) << "debug level 0";
    GlobalConfig()->WriteString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QStringLiteral("https://support.example"));
    // The new address takes effect at a refresh; the write alone is not expected to change the
    // menu.
    w->Refresh();
    EXPECT_TRUE(w->acAskSupport->isVisible());
    EXPECT_FALSE(w->Timer()->isActive()) << "paused after the poll";
    w->acRefreshAll->trigger();
    EXPECT_TRUE(w->Timer()->isActive());
    // An interval of 1 ms makes the poll run almost at once, even though the window is paused.
    EXPECT_EQ(w->Timer()->interval(), 1);
    // The last two arguments are joined as "3.2 (beta) (1&2)" and percent-encoded. The ampersand
    // inside the value becomes %26, so it can't be taken for the start of another field.
    EXPECT_EQ(ProblemReportURL(QStringLiteral("https://support.example"), QStringLiteral("bxWinService"),
                               QStringLiteral("3.2 (beta)"), QStringLiteral("1&2")),
              QStringLiteral("https://support.example/bug_report_page.php?custom_field_4=bxWinService"
                             "&custom_field_5=3.2%20%28beta%29%20%281%262%29"));
    FreeGlobalConfig();
}

// The settings as the dialog stores them: defaults leave no keys.
TEST(WorkerSettings, DefaultsAreNotStored)
{
    QTemporaryDir home;
    UseTestSettings(home, "WinServiceTest");
    struct Case {
        int interval;
        bool reconnect;
        bool intervalKey, reconnectKey;
        int read;
    };
    // The cases share one store, so their order matters: the third writes both keys, and the
    // fourth passes only if Save removes ping_interval again when the interval is back at its
    // default. An interval of 0 counts as unset and reads back as 30000.
    const Case cases[] = {{30000, true, false, false, 30000}, {0, true, false, false, 30000},
                          {5000, false, true, true, 5000}, {30000, false, false, true, 30000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        TWinSrvSettings s;
        s.PingInterval = c.interval;
        s.AutoReconnect = c.reconnect;
        s.Save();
        TGlobalConfig *g = GlobalConfig();
        EXPECT_EQ(g->ValueExists(QStringLiteral("setup"), QStringLiteral("ping_interval")), c.intervalKey);
        EXPECT_EQ(g->ValueExists(QStringLiteral("setup"), QStringLiteral("autoreconnect")), c.reconnectKey);
        const TWinSrvSettings r = TWinSrvSettings::Load();
        EXPECT_EQ(r.PingInterval, c.read);
        EXPECT_EQ(r.AutoReconnect, c.reconnect);
    }
    FreeGlobalConfig();
}

// "Применить" stores and applies the settings and leaves the dialog open; a Cancel after it
// keeps what was applied and drops what was changed since.
TEST_F(WorkerWindow, ApplyStoresTheSettingsAndCancelDropsTheLaterChanges)
{
    QTemporaryDir home;
    UseTestSettings(home, "WinServiceTest");
    w->SetPaused(false);
    // Shows that the handler ran; without it a dialog that never opened would skip every check
    // inside and the test could still pass.
    bool seen = false;
    // The handler has to be in place before the action is triggered, because the trigger opens the
    // dialog. A failed ASSERT inside leaves the handler, not the test.
    bvxtest::OnNextModal<QDialog>(false, [&](QDialog *d) {
        seen = true;
        auto *box = d->findChild<QDialogButtonBox *>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->button(QDialogButtonBox::Apply)->text(), QStringLiteral("Применить"));
        auto *interval = d->findChild<QSpinBox *>(QStringLiteral("edPingInterval"));
        ASSERT_NE(interval, nullptr);
        // The dialog works in seconds and the settings in milliseconds: 30 stands for 30000, and
        // 45 is stored as 45000.
        EXPECT_EQ(interval->value(), 30);
        interval->setValue(45);
        box->button(QDialogButtonBox::Apply)->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(TWinSrvSettings::Load().PingInterval, 45000);
        // Changed after Apply, so the final check would read 50000 if closing the dialog stored
        // it.
        interval->setValue(50);
    });
    w->acSetup->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(TWinSrvSettings::Load().PingInterval, 45000);
    FreeGlobalConfig();
}

// A start in the tray turns minimising into the tray on for this start only: the tray action
// and its stored choice stay as the user left them.
TEST_F(WorkerWindow, AStartMinimizedLeavesTheStoredTrayChoiceAlone)
{
    // The start settings must be saved before the window is built, so the one from SetUp is
    // replaced.
    w.reset();
    QTemporaryDir home;
    UseTestSettings(home, "WinServiceTrayTest");
    TWinSrvSettings s;
    s.RunPaused = false;
    s.RunMinimized = true;
    s.Save();
    w = std::make_unique<TfrmMain>(nullptr, db, runner, folder.path());
    const QString section = w->SectionName();
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(w->isMinimized(), 3000);
    EXPECT_TRUE(w->MinimizesToTray());
    EXPECT_FALSE(w->acMinimizeToTray->isChecked());
    // A checkable action signals a change only when its state changes. It is unchecked already, so
    // it has to be switched on first for the switch-off to count as the user's choice.
    w->acMinimizeToTray->setChecked(true);
    w->acMinimizeToTray->setChecked(false);
    EXPECT_FALSE(w->MinimizesToTray()) << "the switch follows the action once the user sets it";
    w.reset();
    EXPECT_TRUE(GlobalConfig()->ValueExists(section, QStringLiteral("acMinimizeToTray")));
    // The default passed is true, so a false can come only from the stored value.
    EXPECT_FALSE(GlobalReadBoolean(section, QStringLiteral("acMinimizeToTray"), true));

    s.RunPaused = true;
    s.RunMinimized = true;
    s.Save();
    w = std::make_unique<TfrmMain>(nullptr, db, runner, folder.path());
    EXPECT_FALSE(w->MinimizesToTray()) << "run_minimized is ignored while the start is paused";
    // The window goes before the config is freed, while its settings store still exists.
    w.reset();
    FreeGlobalConfig();
}

TEST_F(WorkerWindow, ACloseDuringATaskWaitsForItsEnd)
{
    // The report engine's run lets the close request in while the task is in hand.
    struct TClosingRunner : TFakeRunner
    {
        TfrmMain *W = nullptr;
        bool VisibleAfterClose = false;
        bool Prepare(qint64 ReportId, const QString &Params, qint64 TaskId, qint32 TaskSeq, bool IsDebug) override
        {
            // Called from within Refresh, in the middle of the task. The window must remain
            // visible here and the task must still end as done; the close takes effect later, from
            // the event loop.
            W->close();
            VisibleAfterClose = W->isVisible();
            return TFakeRunner::Prepare(ReportId, Params, TaskId, TaskSeq, IsDebug);
        }
    } closing;
    w.reset();
    w = std::make_unique<TfrmMain>(nullptr, db, closing, folder.path());
    // The window needs the runner to be built, so the runner learns of the window only afterwards;
    // this must be set before the first poll calls Prepare.
    closing.W = w.get();
    AddTask("Закрытие");
    // Shown first, as isVisible() after the close proves nothing for a window that was never on
    // screen.
    w->show();
    w->SetPaused(false);
    w->Refresh();
    EXPECT_TRUE(closing.VisibleAfterClose) << "the close waited";
    EXPECT_EQ(q("select process_state from win_srv_queue"), "done");
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 3000);
}

} // namespace
