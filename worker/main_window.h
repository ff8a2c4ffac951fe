#pragma once
// bxWinService's main window: drives the queue worker from a timer, shows its log, starts and
// stops the server's queue job, pauses locally, and hides into the tray where there is one.

#include "ui/data_form.h"

#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTimer;
class TbuDBConnection;
class TWinSrvMan;
class TWinSrvReportRunner;

// The settings of the section "setup".
struct TWinSrvSettings
{
    bool RunPaused = true;
    bool RunMinimized = false;
    int PingInterval = 30000; // ms
    bool AutoReconnect = true;
    static TWinSrvSettings Load();
    // Defaults are not stored: their keys are removed.
    void Save() const;
};

class TfrmMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    // Over the program's data module and report module.
    explicit TfrmMain(QWidget *AOwner = nullptr);
    // Over a given connection and report runner (tests).
    TfrmMain(QWidget *AOwner, TbuDBConnection &Db, TWinSrvReportRunner &Runner, const QString &ExportFolder);
    ~TfrmMain() override;

    TWinSrvMan *WinSrvMan() const { return FWinSrvMan.get(); }
    QPlainTextEdit *Log() const { return memLog; }
    QTimer *Timer() const { return Timer1; }
    bool Paused() const;
    void SetPaused(bool Value);

    // The program log of the worker.
    void LogMessage(const QString &Text);
    // Schedules the next poll: Interval ms, the configured interval for 0 or below.
    void DelayedRefresh(int Interval);
    // One poll step.
    void Refresh();
    void ApplySettings();
    // Whether minimising goes into the tray now: the tray action's state, or on for a start in
    // the tray until the icon is clicked, which leaves the stored choice as it was.
    bool MinimizesToTray() const;

    QAction *acStartJob = nullptr, *acStopJob = nullptr, *acPause = nullptr, *acClearLog = nullptr,
            *acRefresh = nullptr, *acReconnect = nullptr, *acChangePassword = nullptr, *acSetup = nullptr,
            *acMinimizeToTray = nullptr, *acAbout = nullptr, *acExit = nullptr, *acRefreshAll = nullptr,
            *acHelp = nullptr, *acAskSupport = nullptr, *acDatasets = nullptr;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void Init(TbuDBConnection *Db, TWinSrvReportRunner *Runner, const QString &ExportFolder);
    void SetupUi();
    void UpdateActions();
    void AddLogLine(const QString &Text);
    void TrayIconClick();
    void ShowSetup();

    // A reconnect replaces the session's connection: the queue manager is made anew over it.
    void FollowSessionConnection();

    std::unique_ptr<TWinSrvReportRunner> FOwnRunner;
    std::unique_ptr<TWinSrvMan> FWinSrvMan;
    TbuDBConnection *FDb = nullptr;
    TWinSrvReportRunner *FRunner = nullptr;
    QString FExportFolder;
    bool FSessionDb = false; // FDb is the data module's connection
    QString FLastMessage;
    QPlainTextEdit *memLog = nullptr;
    QLabel *lblMessage = nullptr;
    QTimer *Timer1 = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;
    QAction *FTraySwitch = nullptr;
    bool FCloseRequested = false;
};

// The worker's folder for its export files.
QString WinSrvExportFolder();
