#pragma once
// The main window of bxBilling: the pages "Управление" (the job console), "Неизвестные"
// (the unrated records) and "События" (the event log) that live for the whole session, the menus of the program's windows
// (protocols, broken records) and the "Запуск" menu with the other programs.

#include "ui/data_form.h"

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class TframeStartBilling2;
class TframeUnknowns;
class TframeEvents;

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
    TframeStartBilling2 *frameStartBilling = nullptr;
    TframeUnknowns *frameUnknowns = nullptr;
    TframeEvents *frameEvents = nullptr;
    QAction *acStart = nullptr, *acUnknowns = nullptr, *acRefresh = nullptr, *acBrokenCDRs = nullptr,
            *acProtocols = nullptr, *acLimits = nullptr, *acExit = nullptr, *acEvents = nullptr, *acSetup = nullptr,
            *acLgTables = nullptr, *acLgHistory = nullptr, *acDBALocks = nullptr, *acDBASessions = nullptr,
            *acSegmentUsage = nullptr;
    QMenu *tbiRun = nullptr;

private:
    QList<QWidget *> FShown;
};
