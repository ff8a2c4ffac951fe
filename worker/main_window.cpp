/*
 * Shows the worker's window and drives its polling of the task queue. A single-shot timer calls
 * Refresh, which follows the session's connection, pings the server, lets TWinSrvMan process a
 * task unless paused, and arms the timer for the next round. Toolbar and menu actions mostly end
 * in DelayedRefresh(1), so their effect shows through that same path. Settings live in the global
 * configuration and are read anew where they are needed, not cached in the window. A running task
 * blocks both a change of connection and the closing of the window until it is finished.
 */
#include "main_window.h"

#include "report_runner.h"
#include "win_srv_man.h"

#include "reports/report_module.h"
#include "shell/about.h"
#include "shell/container_viewer.h"
#include "shell/splash_form.h"
#include "shell/theme_menu.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/app_info.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"
#include "ui/tray_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The configuration section used by both Load and Save below.
const QString kSetup = QStringLiteral("setup");
const QString kMinimizeToTray = QStringLiteral("acMinimizeToTray");
// In milliseconds, so the queue is polled every 30 seconds by default.
const int kDefaultInterval = 30000;

// The support tracker's host, as the suite's other programs keep it.
QString SupportSite()
{
    // Empty when nothing is configured; UpdateActions then hides the support action, and its
    // handler returns without opening anything.
    return GlobalReadString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QString());
}

} // namespace

// Reads the settings with a default for each missing key. The defaults start the worker paused, so
// a fresh installation takes no tasks until someone releases the pause.
TWinSrvSettings TWinSrvSettings::Load()
{
    TWinSrvSettings s;
    s.RunPaused = GlobalReadBoolean(kSetup, QStringLiteral("run_paused"), true);
    s.RunMinimized = GlobalReadBoolean(kSetup, QStringLiteral("run_minimized"), false);
    s.PingInterval = GlobalReadInteger(kSetup, QStringLiteral("ping_interval"), kDefaultInterval);
    // A stored zero or negative interval is replaced here. DelayedRefresh takes its delay from
    // this value, and a zero would make the timer fire without a break.
    if (s.PingInterval <= 0)
        s.PingInterval = kDefaultInterval;
    s.AutoReconnect = GlobalReadBoolean(kSetup, QStringLiteral("autoreconnect"), true);
    return s;
}

// Values equal to the default are removed instead of written, so such a key follows the default in
// Load. With 30000 the ping_interval key is deleted, with 45000 it is written. Without a
// configuration nothing is stored and nothing is reported.
void TWinSrvSettings::Save() const
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    config->WriteBoolean(kSetup, QStringLiteral("run_paused"), RunPaused);
    config->WriteBoolean(kSetup, QStringLiteral("run_minimized"), RunMinimized);
    if (PingInterval <= 0 || PingInterval == kDefaultInterval)
        config->DeleteKey(kSetup, QStringLiteral("ping_interval"));
    else
        config->WriteInteger(kSetup, QStringLiteral("ping_interval"), PingInterval);
    // Only false is ever written, because Load reads a missing key as true.
    if (AutoReconnect)
        config->DeleteKey(kSetup, QStringLiteral("autoreconnect"));
    else
        config->WriteBoolean(kSetup, QStringLiteral("autoreconnect"), false);
}

// Builds the path without creating the folder. The system's cache location comes first; the
// temporary directory stands in when the platform gives none.
QString WinSrvExportFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/bxWinService");
    return base + QStringLiteral("/exports");
}

// The constructor for the running program: it takes the connection from the data module and makes
// its own report runner.
TfrmMain::TfrmMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
    TDR *dr = TDR::Instance();
    // An existing report module is reused. A new one gets this window as its parent and is
    // destroyed with it.
    if (!dr)
        dr = new TDR(this);
    FOwnRunner = std::make_unique<TWinSrvDRRunner>(*dr);
    // Lets FollowSessionConnection pick up a new connection of the data module later on.
    FSessionDb = true;
    Init(DM ? DM->DBConnection() : nullptr, FOwnRunner.get(), WinSrvExportFolder());
}

// Works on a connection and a runner supplied by the caller. The window keeps pointers to both and
// owns neither, so they must outlive it. FSessionDb is not set here, since this window is to stay
// on the connection it was given.
TfrmMain::TfrmMain(QWidget *AOwner, TbuDBConnection &Db, TWinSrvReportRunner &Runner, const QString &ExportFolder)
    : TswDataFormStatus(AOwner)
{
    Init(&Db, &Runner, ExportFolder);
}

TfrmMain::~TfrmMain()
{
    // Stores the menu item, not FTraySwitch, so a start that was minimised by the settings does
    // not turn the option on for good.
    if (TGlobalConfig *config = GlobalConfig())
        config->WriteBoolean(SectionName(), kMinimizeToTray, acMinimizeToTray->isChecked());
}

// Shared by both constructors. SetupUi has to run early, because the lines after it use the
// actions, the log and the timer it creates.
void TfrmMain::Init(TbuDBConnection *Db, TWinSrvReportRunner *Runner, const QString &ExportFolder)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("WinSrv - BROVIX"));
    resize(480, 320);
    SetCloseByEscape(false);
    SetupUi();
    // The tray only where the desktop has one; without it minimising stays a plain minimise.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(QApplication::windowIcon().isNull() ? MainIcon() : QApplication::windowIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        TrayIcon->setToolTip(windowTitle());
        connect(TrayIcon, &QSystemTrayIcon::activated, this,
                Guarded([this](QSystemTrayIcon::ActivationReason) { TrayIconClick(); }));
    }
    acMinimizeToTray->setChecked(GlobalReadBoolean(SectionName(), kMinimizeToTray, false));
    // The switch that really decides about the tray. It follows the menu item through the
    // connection below, but can also be turned on alone for a minimised start, leaving the user's
    // stored choice untouched.
    FTraySwitch = new QAction(this);
    FTraySwitch->setCheckable(true);
    FTraySwitch->setChecked(acMinimizeToTray->isChecked());
    connect(acMinimizeToTray, &QAction::toggled, FTraySwitch, &QAction::setChecked);
    memLog->clear();
    FDb = Db;
    FRunner = Runner;
    FExportFolder = ExportFolder;
    // Without a connection there is no manager, and the rest of the window has to test for that.
    // FollowSessionConnection creates it once there is a connection.
    if (Db)
        FWinSrvMan = std::make_unique<TWinSrvMan>(*Db, *Runner, [this](const QString &T) { LogMessage(T); }, ExportFolder);
    const TWinSrvSettings s = TWinSrvSettings::Load();
    // The pause wins over the minimised start: with both set, the window stays visible and paused.
    // Setting the check from code does not emit triggered, so the first refresh comes from
    // ApplySettings below and not from the pause action.
    if (s.RunPaused) {
        acPause->setChecked(true);
    } else if (s.RunMinimized) {
        // Without a tray the start is a plain minimise.
        FTraySwitch->setChecked(true);
        // Put off until the event loop runs, when the constructor has returned and the creator has
        // had its chance to show the window.
        QTimer::singleShot(0, this, [this] { showMinimized(); });
    }
    ApplySettings();
}

void TfrmMain::SetupUi()
{
    // Creates an action, stores it in the member passed by reference and names the object after
    // it. Without a hint the tooltip shows the caption and the status tip stays empty. Adding the
    // action to the window lets its shortcut work apart from menus and toolbars.
    auto action = [this](QAction *&A, const char *Name, const QString &Caption, const QString &Hint) {
        A = new QAction(Caption, this);
        A->setObjectName(QLatin1String(Name));
        A->setToolTip(Hint.isEmpty() ? Caption : Hint);
        A->setStatusTip(Hint);
        addAction(A);
    };
    action(acStartJob, "acStartJob", QStringLiteral("Запустить"), QStringLiteral("Запустить биллинговое задание (на сервере)"));
    action(acStopJob, "acStopJob", QStringLiteral("Остановить"), QStringLiteral("Остановить биллинговое задание (на сервере)"));
    action(acPause, "acPause", QStringLiteral("Пауза"), QStringLiteral("Приостановить обработку заданий (локально)"));
    acPause->setCheckable(true);
    action(acClearLog, "acClearLog", QStringLiteral("Очистить"), QStringLiteral("Очистить журнал"));
    action(acRefresh, "acRefresh", QStringLiteral("&Обновить"), QStringLiteral("Обновить"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    action(acReconnect, "acReconnect", QStringLiteral("&Переподключение..."), QString());
    action(acChangePassword, "acChangePassword", QStringLiteral("&Смена пароля..."), QString());
    action(acSetup, "acSetup", QStringLiteral("&Настройки..."), QStringLiteral("Настройки интерфейса и другие"));
    action(acMinimizeToTray, "acMinimizeToTray", QStringLiteral("&Сворачивать в системный лоток"), QString());
    acMinimizeToTray->setCheckable(true);
    action(acRefreshAll, "acRefreshAll", QStringLiteral("О&бновить справочники"), QString());
    acRefreshAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    action(acHelp, "acHelp", QStringLiteral("&Справка по программе...\tF1"), QString());
    acHelp->setProperty("HelpContext", 1000);
    action(acAskSupport, "acAskSupport", QStringLiteral("Задать вопрос службе ТП..."), QString());
    action(acDatasets, "acDatasets", QStringLiteral("Datasets..."), QString());
    acDatasets->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    action(acAbout, "acAbout", QStringLiteral("&О программе"), QString());
    action(acExit, "acExit", QStringLiteral("&Выход"), QString());
    acExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    acStartJob->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    acStopJob->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    acPause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    acRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    acClearLog->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

    connect(acStartJob, &QAction::triggered, this, Guarded([this](bool) {
                // May replace or drop the manager, so FWinSrvMan is tested after this call and not
                // before.
                FollowSessionConnection();
                if (FWinSrvMan)
                    FWinSrvMan->StartJob();
                // One millisecond, in effect at once: the ping that follows fetches the new job
                // state and with it the enabled buttons.
                DelayedRefresh(1);
            }));
    connect(acStopJob, &QAction::triggered, this, Guarded([this](bool) {
                FollowSessionConnection();
                if (FWinSrvMan)
                    FWinSrvMan->StopJob();
                DelayedRefresh(1);
            }));
    // Reacts to triggered, which comes from the user and not from setChecked. Releasing the pause
    // needs this call, because a paused Refresh leaves the timer stopped.
    connect(acPause, &QAction::triggered, this, Guarded([this](bool) { DelayedRefresh(1); }));
    connect(acClearLog, &QAction::triggered, this, Guarded([this](bool) {
                memLog->clear();
                // Forgets the last text along with the log, so the next message counts as new even
                // if it has the same wording.
                FLastMessage.clear();
            }));
    connect(acRefresh, &QAction::triggered, this, Guarded([this](bool) { DelayedRefresh(1); }));
    connect(acReconnect, &QAction::triggered, this, Guarded([this](bool) {
                if (DM)
                    DM->Reconnect(this);
                // The data module may hold another connection after the dialog; the manager has to
                // be rebuilt on it before the refresh.
                FollowSessionConnection();
                DelayedRefresh(1);
            }));
    connect(acChangePassword, &QAction::triggered, this, Guarded([](bool) {
                if (DM)
                    DM->ChangePassword();
            }));
    connect(acSetup, &QAction::triggered, this, Guarded([this](bool) { ShowSetup(); }));
    connect(acRefreshAll, &QAction::triggered, this, Guarded([this](bool) {
                if (DM && DM->Database())
                    DM->Database()->InvalidateContainers();
                // Goes through the action rather than calling DelayedRefresh, so a disabled
                // refresh stays disabled here too.
                if (acRefresh->isEnabled())
                    acRefresh->trigger();
            }));
    connect(acHelp, &QAction::triggered, this, Guarded([](bool) {
                if (DM && !DM->HelpFile().isEmpty())
                    QDesktopServices::openUrl(QUrl::fromLocalFile(DM->HelpFile()));
            }));
    connect(acAskSupport, &QAction::triggered, this, Guarded([](bool) {
                const QString site = SupportSite();
                if (site.isEmpty())
                    return;
                TBrovixConnection *session = DM ? DM->Connection() : nullptr;
                QDesktopServices::openUrl(QUrl(ProblemReportURL(site, QStringLiteral("bxWinService"),
                                                                ApplicationInfo().FormatVersionM(),
                                                                ApplicationInfo().GetOptimalDBVersion(session))));
            }));
    connect(acDatasets, &QAction::triggered, this, Guarded([this](bool) { ShowViewDatabase(this); }));
    connect(acAbout, &QAction::triggered, this, Guarded([this](bool) {
                TbuDBConnection *db = DM ? DM->DBConnection() : nullptr;
                TBrovixConnection *session = DM ? DM->Connection() : nullptr;
                // Each part copes with a missing session by showing an empty text, and the
                // database version is asked for only while connected.
                ShowAbout(this, QStringLiteral("Пользователь: %1").arg(db ? db->User() : QString()),
                          QStringLiteral("Сервер: %1").arg(db ? db->Database() : QString()),
                          QStringLiteral("Версия БД: ") + (session && session->Connected() ? session->GetDBVersion() : QString()),
                          QStringLiteral("Ревизии (App / DB): %1").arg(ApplicationInfo().GetOptimalDBVersion(session)));
            }));
    connect(acExit, &QAction::triggered, this, Guarded([this](bool) { close(); }));

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->addAction(acReconnect);
    file->addAction(acChangePassword);
    QMenu *run = file->addMenu(QStringLiteral("Запуск"));
    run->setObjectName(QStringLiteral("tbiRun"));
    BuildProgramsMenu(run);
    file->addSeparator();
    file->addAction(acExit);
    QMenu *view = menuBar()->addMenu(QStringLiteral("&Вид"));
    view->addAction(acSetup);
    view->addAction(acRefresh);
    view->addAction(acRefreshAll);
    view->addSeparator();
    QMenu *themes = view->addMenu(QStringLiteral("О&формление"));
    themes->setObjectName(QStringLiteral("smiThemes"));
    BuildThemeMenu(themes);
    view->addAction(acMinimizeToTray);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&?"));
    help->addAction(acAskSupport);
    help->addAction(acHelp);
    help->addAction(acAbout);
    help->addSeparator();
    help->addAction(acDatasets);

    QToolBar *bar = addToolBar(QStringLiteral("Задания"));
    bar->setObjectName(QStringLiteral("tbMain"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setMovable(false);
    // These are the same action objects the menus use, so enabling, checking or renaming one shows
    // in both places.
    for (QAction *a : {acStartJob, acStopJob, acPause, acRefresh, acClearLog})
        bar->addAction(a);
    addToolBarBreak();
    QToolBar *messages = addToolBar(QStringLiteral("Сообщение"));
    messages->setObjectName(QStringLiteral("tbMessage"));
    messages->setMovable(false);
    lblMessage = new QLabel(messages);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    QFont bold = lblMessage->font();
    bold.setBold(true);
    lblMessage->setFont(bold);
    messages->addWidget(lblMessage);

    auto *pnl = new QWidget(this);
    auto *layout = new QVBoxLayout(pnl);
    layout->setContentsMargins(2, 2, 2, 2);
    memLog = new QPlainTextEdit(pnl);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memLog);
    setCentralWidget(pnl);

    // Width, alignment and text colour of the status panels from left to right. A default QColor
    // is invalid and means that the panel keeps the colour of its palette.
    const struct
    {
        int Width;
        Qt::Alignment Align;
        QColor Color;
    } panels[] = {{200, Qt::AlignLeft, QColor()}, {100, Qt::AlignHCenter, QColor(0x80, 0, 0)}, {100, Qt::AlignLeft, QColor(0, 0, 0x80)}};
    for (const auto &p : panels) {
        TbvxStatusPanel *panel = tbxStatusBar->AddPanel(p.Width);
        panel->setAlignment(p.Align | Qt::AlignVCenter);
        if (p.Color.isValid()) {
            QPalette pal = panel->palette();
            pal.setColor(QPalette::WindowText, p.Color);
            panel->setPalette(pal);
        }
        panel->SetCaption(QString());
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single-shot, so a slow round can't pile up further timeouts. The price is that each round
    // must arm the timer again, which is what TRearm in Refresh is for.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { GuardedCall([this] { Refresh(); }); });
    connect(acMinimizeToTray, &QAction::toggled, this, [this](bool) { UpdateActions(); });
    // There is no manager yet at this point, so both job buttons start out disabled.
    UpdateActions();
}

bool TfrmMain::Paused() const
{
    return acPause->isChecked();
}

void TfrmMain::SetPaused(bool Value)
{
    acPause->setChecked(Value);
}

// Brings the actions in line with the current state. Job state 0 enables the start button and 1
// the stop button; other values, such as -1 without a manager, enable neither. Refresh calls this
// through TRearm at the end of a round, so the buttons follow the last ping.
void TfrmMain::UpdateActions()
{
    const int state = FWinSrvMan ? FWinSrvMan->JobState().JobState : -1;
    acStartJob->setEnabled(FWinSrvMan && state == 0);
    acStopJob->setEnabled(FWinSrvMan && state == 1);
    acChangePassword->setEnabled(DM && DM->CanChangePassword());
    // A configured help file must also exist on disk, or the menu item is hidden.
    acHelp->setVisible(DM && !DM->HelpFile().isEmpty() && QFileInfo::exists(DM->HelpFile()));
    acAskSupport->setVisible(!SupportSite().isEmpty());
    acDatasets->setVisible(DM && DM->DebugEnabled());
}

// The manager's messages arrive here through the callback given to it. They go to the debug output
// too when debugging is on.
void TfrmMain::LogMessage(const QString &Text)
{
    if (DM && DM->DebugEnabled())
        DM->DebugMessage(Text);
    AddLogLine(Text);
}

// Adds a line with the current time and shows the bare text in the message bar. The comparison is
// on the text without the time, so a message that repeats ends up as one line with the latest
// time.
void TfrmMain::AddLogLine(const QString &Text)
{
    // A repeated message replaces its previous line instead of piling up.
    if (Text == FLastMessage && !memLog->document()->isEmpty()) {
        // Selects the last line back to its start and removes it, then deletes the line break
        // before it; without that step an empty line would remain. For a log of lines A and B and
        // a new B, the old B goes and the append below puts the new one in its place.
        QTextCursor c(memLog->document());
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        c.deletePreviousChar();
    }
    memLog->appendPlainText(QStringLiteral("%1: %2").arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), Text));
    lblMessage->setText(Text);
    FLastMessage = Text;
}

// Arms the timer with a delay in milliseconds; zero or less means the stored ping interval. That
// setting is read on each such call, so a change counts from the next arming. Starting a running
// timer restarts it, so the latest request replaces an earlier one.
void TfrmMain::DelayedRefresh(int Interval)
{
    if (Interval <= 0)
        Interval = TWinSrvSettings::Load().PingInterval;
    Timer1->setInterval(Interval);
    Timer1->start();
}

// Moves the manager to the connection the session has now. For a window with a connection of its
// own db equals FDb and nothing happens.
void TfrmMain::FollowSessionConnection()
{
    TbuDBConnection *db = FSessionDb && DM ? DM->DBConnection() : FDb;
    // While a task is being processed the manager must stay, because replacing it would destroy
    // the object that is doing the work. A later call makes up for the change.
    if (db == FDb || !FRunner || (FWinSrvMan && FWinSrvMan->State() == msProcessing))
        return;
    // The old manager goes first, then the new one is built with the same runner and folder. A
    // null connection leaves the window without a manager.
    FWinSrvMan.reset();
    FDb = db;
    if (db)
        FWinSrvMan = std::make_unique<TWinSrvMan>(*db, *FRunner, [this](const QString &T) { LogMessage(T); }, FExportFolder);
}

// One round of polling: ping, then at most one call to process a task, then the timer for the next
// round. It is entered from the timer, which the user's actions merely bring forward.
void TfrmMain::Refresh()
{
    FollowSessionConnection();
    // Returns before TRearm exists, so the timer is not armed again. Polling resumes with the next
    // action that calls DelayedRefresh, for example a reconnect.
    if (!FWinSrvMan)
        return;
    // A task in hand or a modal window: look again in a second.
    if (FWinSrvMan->State() == msProcessing || QApplication::activeModalWidget()) {
        // Arms the timer itself, since this exit too lies before TRearm.
        DelayedRefresh(1000);
        return;
    }
    // Stopped so that isActive in TRearm tells whether this round has armed the timer.
    Timer1->stop();
    // Its destructor runs on each way out from here on, exceptions included, so a failed ping does
    // not end the polling. When paused it stops the timer, even one armed during the round;
    // otherwise it arms an idle timer with the ping interval and leaves a running one as it is.
    struct TRearm
    {
        TfrmMain *W;
        ~TRearm()
        {
            if (W->Paused())
                W->Timer1->stop();
            else if (!W->Timer1->isActive())
                W->DelayedRefresh(0);
            W->UpdateActions();
        }
    } rearm{this};
    // Comes before the test for the pause, so that a paused window still learns the job state when
    // the user asks for a refresh.
    FWinSrvMan->Ping();
    if (Paused()) {
        LogMessage(QStringLiteral("Опрос состояния очереди и обработка заданий приостановлены"));
        return;
    }
    // After a task the next look comes in a second, so a filled queue is worked off quickly. With
    // nothing to do the full ping interval applies.
    if (FWinSrvMan->ProcessIfNeeded())
        DelayedRefresh(1000); // the next task follows in a second
    else
        DelayedRefresh(0);
    // Set by closeEvent while the task was running. The close is queued, so that Refresh and
    // TRearm are done with the window before it goes.
    if (FCloseRequested)
        QTimer::singleShot(0, this, [this] { close(); });
}

// Puts the stored settings into effect, both at start-up and from the settings dialog.
void TfrmMain::ApplySettings()
{
    const TWinSrvSettings s = TWinSrvSettings::Load();
    if (DM && DM->Connection())
        DM->DBConnection()->SetParamValue(QStringLiteral("autoreconnect"), s.AutoReconnect ? QStringLiteral("1") : QStringLiteral("0"));
    update();
    // Replaces a wait that may still be running on the old interval. The round it starts then arms
    // the timer with the new one.
    DelayedRefresh(1);
}

void TfrmMain::closeEvent(QCloseEvent *Event)
{
    // The running task ends first; the window closes after it.
    if (FWinSrvMan && FWinSrvMan->State() == msProcessing) {
        // Remembers the wish and refuses the event; the end of Refresh closes the window once the
        // task is finished.
        FCloseRequested = true;
        Event->ignore();
        return;
    }
    TswDataFormStatus::closeEvent(Event);
}

// The base class handles the event first. The helper gets FTraySwitch instead of the menu action,
// so a minimised start can go to the tray without the option being set.
void TfrmMain::changeEvent(QEvent *Event)
{
    TswDataFormStatus::changeEvent(Event);
    bvxwin::HideToTrayWhenMinimized(this, Event, TrayIcon, FTraySwitch);
}

void TfrmMain::TrayIconClick()
{
    bvxwin::RestoreFromTray(this, TrayIcon);
    // Ends the override of a minimised start: from here on minimising follows the menu item again.
    FTraySwitch->setChecked(acMinimizeToTray->isChecked());
}

bool TfrmMain::MinimizesToTray() const
{
    // Also answers before Init has created the switch, with false.
    return FTraySwitch && FTraySwitch->isChecked();
}

// Builds the dialog, fills it from the stored settings and runs it modally. While it is open
// Refresh sees a modal window and looks again in a second, so no new task is started in the
// meantime.
void TfrmMain::ShowSetup()
{
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("frmSetup"));
    dlg.setWindowTitle(QStringLiteral("Настройки"));
    TWinSrvSettings s = TWinSrvSettings::Load();
    auto *form = new QFormLayout(&dlg);
    auto *chkRunPaused = new QCheckBox(QStringLiteral("Ставить на паузу при запуске"), &dlg);
    chkRunPaused->setToolTip(QStringLiteral("При запуске приложения обработка заданий будет приостановлена"));
    chkRunPaused->setChecked(s.RunPaused);
    auto *chkRunMinimized = new QCheckBox(QStringLiteral("Сворачивать при запуске"), &dlg);
    chkRunMinimized->setToolTip(QStringLiteral("При запуске приложение будет свёрнуто в системный лоток\n"
                                               "Этот флаг игнорируется, если устанолен флаг \"%1\"")
                                    .arg(chkRunPaused->text()));
    chkRunMinimized->setChecked(s.RunMinimized);
    auto *edPingInterval = new QSpinBox(&dlg);
    edPingInterval->setObjectName(QStringLiteral("edPingInterval"));
    edPingInterval->setRange(1, 3600);
    edPingInterval->setSuffix(QStringLiteral(" секунд"));
    // The setting is in milliseconds, the field in whole seconds. 30000 shows as 30; 500 divides
    // to 0 and is raised to 1, and values above an hour are cut to 3600.
    edPingInterval->setValue(qBound(1, s.PingInterval / 1000, 3600));
    auto *chkAutoReconnect = new QCheckBox(QStringLiteral("Автоматически переподключаться к БД"), &dlg);
    chkAutoReconnect->setToolTip(QStringLiteral("Автоматически переподключаться к БД в случае разрыва связи"));
    chkAutoReconnect->setChecked(s.AutoReconnect);
    form->addRow(chkRunPaused);
    form->addRow(chkRunMinimized);
    auto *lblPingInterval = new QLabel(QStringLiteral("Частота опроса очереди:"), &dlg);
    lblPingInterval->setToolTip(QStringLiteral("Частота опроса очереди заданий"));
    form->addRow(lblPingInterval, edPingInterval);
    form->addRow(chkAutoReconnect);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    // OK and Apply store and apply alike; Apply keeps the dialog open.
    const auto apply = [&] {
        s.RunPaused = chkRunPaused->isChecked();
        s.RunMinimized = chkRunMinimized->isChecked();
        // Back to milliseconds; the range of the field keeps the result between 1000 and 3600000.
        s.PingInterval = edPingInterval->value() * 1000;
        s.AutoReconnect = chkAutoReconnect->isChecked();
        s.Save();
        ApplySettings();
    };
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &dlg, Guarded([&](bool) { apply(); }));
    // Cancel skips this call, but does not take back what Apply has already stored.
    if (dlg.exec() == QDialog::Accepted)
        apply();
}
