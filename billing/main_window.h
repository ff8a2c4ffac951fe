#pragma once
// The main window of bxBilling: the pages "Управление" (the job console), "Неизвестные"
// (the unrated records) and "События" (the event log) that live for the whole session, the menus of the program's windows
// (protocols, broken records) and the "Запуск" menu with the other programs.

#include "ui/data_form.h"

#include "bills/data/bill_edit.h"

#include <QDate>
#include <QPointer>

#include <functional>

class QAction;
class QDialog;
struct TSrvGroupChoice;
class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class TframeJobConsole;
class TframeUnknowns;
class TframeEvents;
class TframeRADSessions;
class TframePrints;

class TfrmMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *AOwner = nullptr);
    ~TfrmMain() override;

    // Shows the page of the action (the console when none), reading it when first shown.
    void ShowPage(QAction *APage);
    void RefreshCurrent();
    // The unrated records page's visibility follows the features "INTERNET" and "TELE".
    void ApplyFeatureSwitches();

    QStackedWidget *nbPages = nullptr;
    QLabel *lbPageCaption = nullptr;
    TframeJobConsole *frameStartBilling = nullptr;
    TframeUnknowns *frameUnknowns = nullptr;
    TframeEvents *frameEvents = nullptr;
    QAction *acStart = nullptr, *acUnknowns = nullptr, *acRefresh = nullptr, *acBrokenCDRs = nullptr, *acFileSources = nullptr, *acSources = nullptr,
            *acProtocols = nullptr, *acLimits = nullptr, *acExit = nullptr, *acEvents = nullptr, *acSetup = nullptr,
            *acLgTables = nullptr, *acLgHistory = nullptr, *acDBALocks = nullptr, *acDBASessions = nullptr,
            *acSegmentUsage = nullptr, *acCompanyInfo = nullptr, *acJTClientDebts = nullptr;
    QMenu *tbiRun = nullptr;
    // The session, view, references, resources and help items.
    QAction *acReconnect = nullptr, *acChangePassword = nullptr, *acRefreshAll = nullptr, *acMinimizeToTray = nullptr,
            *acReferences = nullptr, *acAllWires = nullptr, *acIgnoredWires = nullptr, *acSupport = nullptr,
            *acAbout = nullptr, *acDatasets = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;
    QAction *acCreateWires = nullptr;
    // "Создать ресурсы...": a service group chosen (offered again next time), then the resource card.
    void CreateWires();
    std::function<bool(const TSrvGroupChoice &AChoice, qint64 &AServiceGroupId)> AskServiceGroup;
    std::function<int(QDialog *Card)> ExecCard;
    qint64 FLastSrvGroupID = 0;
    // The four lines of the about box: user, server, database version, revisions.
    QStringList AboutLines() const;
    // Reconnects; another database reads the current page again, the features are applied again.
    void Reconnect();

    // The page of the RADIUS server's sessions (feature "RADIUS_SERVER").
    QAction *acRADSessions = nullptr;
    TframeRADSessions *frameRADSessions = nullptr;
    // "Распечатки": listings and document lists of any client's service groups.
    QAction *acPrints = nullptr;
    TframePrints *framePrints = nullptr;
    // References of other parts: IP pools, document templates.
    QAction *acIPPoolNames = nullptr, *acDocTemplates = nullptr;
    // The corrections of documents and of a month's periodic charges, each showing the
    // protocol of its run.
    QMenu *smiPeriodicCorrection = nullptr;
    QAction *acDoBillCorrection = nullptr;
    void FillPeriodicCorrectionMenu();
    bool DoBillCorrection();
    bool DoPeriodicCorrection(const QDate &AMonth);
    std::function<void(const QList<TBillEdit::TLogRow> &ALog)> ShowBillLog;
    // The look of the program, the help and the report module's menu.
    QMenu *smiThemes = nullptr, *smiReports = nullptr;
    QAction *acHelp = nullptr;

    // The status bar's work date: red when the user set one; a click asks for it.
    void UpdateWorkDate();

protected:
    void changeEvent(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildSessionMenu(QMenu *AMenu);
    void BuildViewMenu(QMenu *AMenu);
    void BuildReferencesMenu(QMenu *AMenu);
    void BuildResourcesMenu(QMenu *AMenu);
    void BuildCorrectionsMenu(QMenu *AMenu);
    void BuildReportsMenu();
    void BuildHelpMenu(QMenu *AMenu);
    void SaveMenuState();
    void StartWorkDatePanel();
    QList<QWidget *> FShown;
    QPointer<QWidget> FAllWires;
};
