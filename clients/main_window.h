#pragma once
// The main window of the clients program: the client list on the left, the strip of client
// tabs on the right and the status bar. The list and every tab frame are made by class name
// through the class registry, so the window is built apart from them: a tab whose frame class
// is not registered, or whose right the user lacks, is not shown at all, and without a
// registered list the left pane is absent.
//
// A tab frame is made the first time its tab is shown and is told the current client only
// while its tab is shown, and only when the client changed since it was last told.

#include "shell/client_frame.h"
#include "data_module.h"

#include "ui/data_form.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class TbvxAction;
class TswSplitter;

class TframeClientContracts;
struct TMenuActionRule;

// The client handed to a window opened for one client.
struct TDataNE
{
    qint64 AClientID = 0;
    QString AClientName;
};

class TfrmMain : public TswDataFormStatus, public TClientsMainFormRequests
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *AOwner = nullptr);
    ~TfrmMain() override;

    qint64 ClientID() const { return FClientID; }

    // One client tab: its sheet, the frame class it hosts and when it may show.
    struct TClientTab
    {
        QString Item;
        QString Caption;
        QString Sheet;
        QString FrameClass;
        std::function<bool()> Allowed;
        QWidget *SheetWidget = nullptr;
    };
    const std::vector<TClientTab> &Tabs() const { return FTabs; }
    QTabWidget *tcFrames = nullptr;
    TswDataFrame *frameClientList = nullptr;
    TswSplitter *swSplitter1 = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;
    TbvxAction *acIdleEventer = nullptr;
    TbvxAction *acReconnect = nullptr;
    TbvxAction *acChangePassword = nullptr;
    TbvxAction *acRefresh = nullptr;
    TbvxAction *acRefreshAll = nullptr;
    TbvxAction *acClientList = nullptr;
    TbvxAction *acMinimizeToTray = nullptr;
    QMenu *tbiRun = nullptr;
    QMenu *smiMUD = nullptr;
    QAction *miAbout = nullptr;
    QAction *miExit = nullptr;
    QAction *miShowDatabase = nullptr;
    QAction *TBXItem45 = nullptr;
    QAction *tbxSetup = nullptr;
    // The submenus whose state the action list's update sets.
    QMenu *tbsiPinCards = nullptr;
    QMenu *tbsiRADIUS = nullptr;
    QMenu *tbsiImport = nullptr;
    QMenu *tsiSending = nullptr;
    QMenu *smiReports = nullptr;
    QMenu *smiClientReports = nullptr;
    QMenu *smiZentarisServices = nullptr;

    // An action of the window's menus by its name, or nil.
    TbvxAction *Action(const QString &Name) const;
    // The update of the action list: the shown and enabled states of every action that has no
    // update of its own, from rights, features and parameters, and of the submenus.
    void TntActionList1Update(TbvxAction *Sender);
    // The address of the problem-report page, from the version texts (each URL-encoded).
    static QString ProblemReportURL(const QString &Site, const QString &VersionText, const QString &OptimalDBVersion);
    void TBXItem45Click();
    void tbxSetupClick();
    void miShowDatabaseClick();
    // What the bulk creation of notifications keeps between runs.
    QList<qint64> FNotifClientsList;
    int FClientEntity = -1;
    void acCreateNotificationsExecute(TbvxAction *Sender);

    // The tab frames made so far, in the order they were made.
    std::vector<TswDataFrame *> Frames() const;
    // The frame of exactly that class among them, or nil.
    TswDataFrame *FindFrame(const QString &FrameClass) const;
    IClientListFrame *ClientList() const { return FClientList; }
    // The contracts workspace of the "Договоры" tab once it was made, else none; the ids of the
    // current rows of its contracts, service groups, services and resources panes (0: none).
    TframeClientContracts *frameClientContracts() const;
    qint64 GetCurrentContractID() const;
    qint64 GetCurrentServiceGroupID() const;
    qint64 GetCurrentServiceID() const;
    qint64 GetCurrentWireID() const;

    // The operations of the window.
    void InitClientArea(bool CloseFirst);
    void CloseClientFrames();
    void ShowActivePage(bool Reload);
    // Makes the sheet's tab the active one; false (with a beep) when it is hidden.
    bool ShowTab(QWidget *Sheet);
    void RefreshClientFrames(bool Full);
    void ApplyConfig();
    void UpdateMainCaption();
    void ClientListClickOrDblClick(qint64 AClientID, bool ADblClick);
    void ClientListAfterSearch();
    void DMReconnected();
    void acReconnectExecute();
    void acIdleEventerUpdate();
    void tbxStatusBarPanelClick(int Index);
    void miAboutClick();

    // Navigation: the client in the list, the client tab and the object's row in its frame, or
    // the window that lists the object. A lookup that finds no row raises "no data found".
    void GoToClient(qint64 ClientID);
    void GoToContract(qint64 ContractID, bool UpdateClient);
    void GoToServiceGroup(qint64 ContractID, qint64 ServiceGroupID);
    void GoToServiceGroup(qint64 ServiceGroupID);
    void GoToService(qint64 ContractID, qint64 ServiceGroupID, qint64 ServiceID);
    void GoToWire(qint64 ContractID, qint64 ServiceGroupID, qint64 WireID);
    void GoToWire(qint64 WireID);
    void GoToClientGroup(qint64 ClientGroupId);
    // The client and, on its "Заявки" page, the request.
    void GoToClientCmplnt(qint64 ClientID, qint64 CmplntID);
    void GoToClientComplaint(qint64 ClientID, qint64 ComplaintID);
    // The object of a found row (a row of the list's search result), by the row's kind.
    void GoToSearchRow(TbuRecord Row);

    // The requests of the command line and of other processes.
    void SetSearchFlags(const QString &Flags) override;
    void SetSearchStr(const QString &Text) override;
    void SetGotoObjFlag(const QString &Obj) override;
    void GoToObj(const TGoToRec &Rec) override;
    void ProcessURLCommand(const TURLCommand &Command) override;

protected:
    void changeEvent(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetupUi();
    void BuildMenus();
    void CreateClientList(QWidget *Parent);
    void SetTabAllowed(bool Visible, QWidget *Sheet);
    bool TabAllowed(const TClientTab &Tab) const;
    const TClientTab *TabOfSheet(QWidget *Sheet) const;
    void tcFramesActiveTabChange();
    void TrayIconClick();
    void InitDataLanguageMenu();
    void FillDataLanguageMenu();
    void ActionsUpdate();
    void UpdateReportTab();
    bool ShowContractsTab();
    void GoToGroupMember(qint64 ContractID, qint64 ServiceGroupID, qint64 ID, bool Wire);
    TbuRecord FDblClickRow = nullptr;

    qint64 FClientID = 0;
    std::vector<TClientTab> FTabs;
    // The tab frames by the class name they were made from.
    std::vector<std::pair<QString, QPointer<TswDataFrame>>> FFrames;
    bool FFramesExist = false;
    IClientListFrame *FClientList = nullptr;
    bool FInShowActivePage = false;
    // The menu actions with their rules (main_window_actions.cpp).
    struct TMenuActions;
    std::unique_ptr<TMenuActions> FMenuActions;
    void UpdateMenusShown();
    void OpenRuleWindow(const TMenuActionRule &Rule);
    void acNotificationsExecute();
};
