#pragma once
// The main window of bxTrafora: the statistics pages chosen from a large-icon toolbar ("Звонки",
// "Трафик", ...), each created on its first visit; the file menu (reconnection, password, the
// run-program submenu), the view menu (settings, display formats, refresh, theme, tray), the
// references, the report menu and help. On closing it offers to start the server jobs for the
// records that the user marked on the pages, and stays open while a queued job is watched.

#include "ui/data_form.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QStackedWidget;
class TframeCalls;
class TframeNetFlowRecords;
class TframeRADSessions;
class TframeStatNetFlow;
class TframeStats;

class TfrmMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *AOwner = nullptr);
    ~TfrmMain() override;

    // Shows page AIndex (0 calls, 1 traffic), creating it on first use.
    TframeCalls *ShowPage(int AIndex);
    TframeCalls *ActivePage() const { return FActive; }
    TframeCalls *Page(int AIndex) const;
    // The grouped statistics and the NetFlow summaries, each created on its first visit.
    TframeStats *ShowStatsPage();
    TframeStatNetFlow *ShowNetFlowPage();
    // The flow records of the collector and the RADIUS sessions, created on first use.
    TframeNetFlowRecords *ShowNetFlowRecordsPage();
    TframeRADSessions *ShowRadSessionsPage();

    // The display formats: chosen from the view menu, kept in the settings and applied to every page.
    void SetDurationFormat(int AValue);
    void SetVolumeFormat(int AValue);
    int DurationFormat() const { return FDurationFormat; }
    // The four duration format texts from the settings, and the choice re-applied.
    void LoadDurationFormats();
    QString DurationFormatsSection() const;
    // The two dialogs of the view menu; true when closed with OK.
    bool ShowSetup();
    bool ShowTimeFormats();
    int VolumeFormat() const { return FVolumeFormat; }

    // The NetFlow actions follow their view rights; then the calls page is opened.
    void ApplyPageRights();
    // Every page closed and freed; they are made again when next shown.
    void CloseAllPages();
    // After a connect: another database or user closes the pages.
    void DataModuleReconnected();
    void Reconnect();
    // The support page of the problem reports, with the program and its versions.
    static QString SupportPageURL(const QString &ASite);

    QAction *acReconnect = nullptr, *acChangePassword = nullptr, *acExit = nullptr, *acRefreshAll = nullptr,
            *acMinimizeToTray = nullptr, *acReferences = nullptr, *acPhoneCodes = nullptr, *acTariffZones = nullptr,
            *acHelp = nullptr, *acAskSupport = nullptr, *acAbout = nullptr, *miShowDatabase = nullptr;
    QMenu *smiReports = nullptr, *mnThemes = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;

    QAction *acCalls = nullptr, *acTraffic = nullptr, *acRefresh = nullptr, *acStats = nullptr, *acNetFlow = nullptr;
    QAction *acNetFlowRecords = nullptr, *acRadSessions = nullptr;
    QMenu *tbxDurationOutputFormat = nullptr, *tbxVolumeOutputFormat = nullptr;
    QMenu *tbiRun = nullptr;
    QStackedWidget *pcMain = nullptr;

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;

private:
    TframeCalls *FPages[2] = {nullptr, nullptr};
    TframeCalls *FActive = nullptr;
    TframeStats *FStats = nullptr;
    TframeStatNetFlow *FNetFlow = nullptr;
    TframeNetFlowRecords *FNetFlowRecords = nullptr;
    TframeRADSessions *FRadSessions = nullptr;
    void ApplyFormats();
    void UpdateActions();
    QWidget *CurrentPage() const;
    int FDurationFormat = 1, FVolumeFormat = 0;
    QString FDurFormat[4];
};
