// The main window of bxBilling (see the header).
#include "main_window.h"

#include "billing/broken_cdrs.h"
#include "billing/job_console.h"
#include "billing/protocols.h"
#include "billing/unknowns.h"
#include "billing/prints_frame.h"
#include "dbtools/company_infos_frame.h"
#include "dbtools/dba_locks.h"
#include "dbtools/events_frame.h"
#include "dbtools/lg_tables.h"
#include "dbtools/segment_usage.h"
#include "groupops/limit_sets.h"
#include "payments/debtor_list.h"
#include "reports/report_module.h"
#include "resources/ip_pool_names.h"
#include "billpacks/doc_templates_window.h"
#include "billing/file_jobs.h"
#include "billing/sources.h"
#include "statistics/flow_pages.h"
#include "billing/data/correction_routines.h"
#include "session/global_params.h"
#include "settings_dialog.h"

#include "base/message_sink.h"
#include "session/features.h"
#include "session/permissions.h"
#include "session/session.h"
#include "shell/about.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

// Builds the menus first, then the page toolbar, then the stack of page frames. The order matters
// at the end: ApplyFeatureSwitches() uses actions of the menus and the toolbar without null
// checks, and ShowPage() needs the frames, the stack and the caption label, so both run last.
// CurrentDBConnection() is already used during construction, for the segment usage entry and for
// the first page, so the connection has to exist before the window is made.
TfrmMain::TfrmMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Billing - BROVIX"));
    resize(1100, 680);
    SetCloseByEscape(false);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    BuildSessionMenu(file);
    tbiRun = file->addMenu(QStringLiteral("Запуск"));
    tbiRun->setObjectName(QStringLiteral("TBXSubmenuItem4"));
    BuildProgramsMenu(tbiRun);
    file->addSeparator();
    acExit = file->addAction(QStringLiteral("&Выход"));
    acExit->setObjectName(QStringLiteral("acExit"));
    acExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(acExit, &QAction::triggered, this, &QWidget::close);

    QMenu *view = menuBar()->addMenu(QStringLiteral("&Вид"));
    acSetup = view->addAction(QStringLiteral("&Настройки..."));
    acSetup->setObjectName(QStringLiteral("acSetup"));
    connect(acSetup, &QAction::triggered, this, [this] {
        // The dialog lives on the stack and is gone when the handler returns. Load() fills it
        // before exec() blocks on the user.
        TfrmSetup d(this);
        d.Load();
        d.exec();
    });
    view->addSeparator();
    acRefresh = view->addAction(QStringLiteral("&Обновить"));
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acRefresh->setToolTip(QStringLiteral("Обновить информацию"));
    connect(acRefresh, &QAction::triggered, this, &TfrmMain::RefreshCurrent);
    BuildViewMenu(view);

    QMenu *refs = menuBar()->addMenu(QStringLiteral("&Справочники"));
    BuildReferencesMenu(refs);
    acProtocols = refs->addAction(QStringLiteral("&Протоколы..."));
    acProtocols->setObjectName(QStringLiteral("acProtocols"));
    // The right is read once, while the menu is built. Without it the entry stays in the menu but
    // greyed out, so the user can't trigger its handler. The other entries that pass Allow() to
    // setEnabled() work the same way.
    acProtocols->setEnabled(TbvxPermissions::Allow(QStringLiteral("protocols"), avView, QString(), true));
    connect(acProtocols, &QAction::triggered, this, [this] { ShowProtocols(this, CurrentDBConnection()); });
    acIPPoolNames = refs->addAction(QStringLiteral("Пулы IP-адресов..."));
    acIPPoolNames->setObjectName(QStringLiteral("acIPPoolNames"));
    connect(acIPPoolNames, &QAction::triggered, this, [this] {
        // A failure while opening ends here as a message over the main window, which goes on
        // working. The connection is asked for at the click and not captured when the menu is
        // built.
        try {
            ShowIPPoolNames(this, CurrentDBConnection());
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    });
    refs->addSeparator();
    acDocTemplates = refs->addAction(QStringLiteral("Шаблоны документов..."));
    acDocTemplates->setObjectName(QStringLiteral("acDocTemplates"));
    acDocTemplates->setEnabled(TbvxPermissions::Allow(QStringLiteral("doc_templates"), avView, QString(), true));
    connect(acDocTemplates, &QAction::triggered, this, [this] {
        try {
            // Constructed inside the try block, so a throw from the constructor is reported just
            // like one from exec().
            TfrmDocTemplates d(this);
            d.exec();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    });
    acCompanyInfo = refs->addAction(QStringLiteral("&Информация о компании..."));
    acCompanyInfo->setObjectName(QStringLiteral("acCompanyInfo"));
    acCompanyInfo->setEnabled(TbvxPermissions::Allow(QStringLiteral("company_info"), avView, QString(), true));
    connect(acCompanyInfo, &QAction::triggered, this,
            Guarded([this](bool) { TframeCompanyInfos::ShowCompanyInfos(CurrentDBConnection(), this); }));
    acLimits = refs->addAction(QStringLiteral("&Наборы ограничений..."));
    acLimits->setObjectName(QStringLiteral("acLimits"));
    acLimits->setEnabled(TbvxPermissions::Allow(QStringLiteral("limit_sets"), avView, QString(), true));
    connect(acLimits, &QAction::triggered, this, [this] {
        try {
            ShowLimits(this);
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    });

    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Инструменты"));
    acBrokenCDRs = tools->addAction(QStringLiteral("Некорректные CDR..."));
    acBrokenCDRs->setObjectName(QStringLiteral("acBrokenCDRs"));
    acBrokenCDRs->setToolTip(QStringLiteral("Работа с некорректными CDR"));
    acBrokenCDRs->setEnabled(TbvxPermissions::Allow(QStringLiteral("broken_calls"), avView, QString(), true));
    connect(acBrokenCDRs, &QAction::triggered, this, [this] { ShowBrokenCDRs(this, CurrentDBConnection()); });
    acSources = tools->addAction(QStringLiteral("Источники..."));
    acSources->setObjectName(QStringLiteral("acSources"));
    acSources->setToolTip(QStringLiteral("Источники записей об услугах"));
    acSources->setEnabled(TbvxPermissions::Allow(QStringLiteral("sources"), avView, QString(), true));
    connect(acSources, &QAction::triggered, this, [this] { ShowSources(this, CurrentDBConnection()); });
    acFileSources = tools->addAction(QStringLiteral("Файлы источников..."));
    acFileSources->setObjectName(QStringLiteral("acFileSources"));
    acFileSources->setToolTip(QStringLiteral("Загруженные файлы источников"));
    acFileSources->setEnabled(TbvxPermissions::Allow(QStringLiteral("file_sources"), avView, QString(), true));
    connect(acFileSources, &QAction::triggered, this, [this] { ShowFileSourcesView(this, CurrentDBConnection()); });
    tools->addSeparator();
    BuildResourcesMenu(tools);
    BuildCorrectionsMenu(tools);
    acLgTables = tools->addAction(QStringLiteral("Протоколируемые объекты..."));
    acLgTables->setObjectName(QStringLiteral("acLgTables"));
    connect(acLgTables, &QAction::triggered, this, [this] {
        try {
            ShowLgTables(this, CurrentDBConnection());
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    });
    acLgHistory = tools->addAction(QStringLiteral("Протокол изменения объектов..."));
    acLgHistory->setObjectName(QStringLiteral("acLgHistory"));
    connect(acLgHistory, &QAction::triggered, this, [this] {
        try {
            TfrmLgHistoryInfo d(this);
            d.Setup(CurrentDBConnection());
            d.exec();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    });
    tools->addSeparator();
    // The debtor list that the job NOTIFY_CLIENT_DEBTS notifies, also outside the console.
    acJTClientDebts = AddDebtorListAction(tools, this);
    QMenu *stats = menuBar()->addMenu(QStringLiteral("&Статистика"));
    acSegmentUsage = stats->addAction(QStringLiteral("Использование памяти таблицами"));
    acSegmentUsage->setObjectName(QStringLiteral("acSegmentUsage"));
    connect(acSegmentUsage, &QAction::triggered, this,
            [this] { TframeSegmentUsage::Show(this, CurrentDBConnection()); });
    // IsEnabled() gets the connection and may throw. The entry is then hidden as if the function
    // were off; without the catch, one optional statistics entry would abort the construction of
    // the whole main window.
    try {
        acSegmentUsage->setVisible(TframeSegmentUsage::IsEnabled(CurrentDBConnection()));
    } catch (const std::exception &) {
        acSegmentUsage->setVisible(false);
    }
    acDBASessions = stats->addAction(QStringLiteral("Сессии на сервере"));
    acDBASessions->setObjectName(QStringLiteral("acDBASessions"));
    acDBASessions->setEnabled(TbvxPermissions::Allow(QStringLiteral("dba_sessions"), avView, QString(), true));
    connect(acDBASessions, &QAction::triggered, this, [this] { ShowDBASessions(this, CurrentDBConnection()); });
    acDBALocks = stats->addAction(QStringLiteral("Блокировки на сервере"));
    acDBALocks->setObjectName(QStringLiteral("acDBALocks"));
    acDBALocks->setEnabled(TbvxPermissions::Allow(QStringLiteral("dba_locks"), avView, QString(), true));
    connect(acDBALocks, &QAction::triggered, this, [this] { ShowDBALocks(this, CurrentDBConnection()); });

    BuildReportsMenu();
    BuildHelpMenu(menuBar()->addMenu(QStringLiteral("&?")));

    // The pages: one action each, checked while its page is shown.
    auto *pages = new QToolBar(this);
    pages->setObjectName(QStringLiteral("tbPages"));
    pages->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(Qt::TopToolBarArea, pages);
    // A QActionGroup is exclusive by default, so checking one page action unchecks the previous
    // one. ShowPage() relies on this and never unchecks anything itself.
    auto *group = new QActionGroup(this);
    acStart = pages->addAction(QStringLiteral("Управление"));
    acStart->setObjectName(QStringLiteral("acStart"));
    acStart->setToolTip(QStringLiteral("Управление заданиями"));
    acUnknowns = pages->addAction(QStringLiteral("Неизвестные"));
    acUnknowns->setObjectName(QStringLiteral("acUnknowns"));
    acUnknowns->setToolTip(QStringLiteral("Работа с неизвестными звонками"));
    acEvents = pages->addAction(QStringLiteral("События"));
    acEvents->setObjectName(QStringLiteral("acEvents"));
    acEvents->setToolTip(QStringLiteral("Журнал событий в системе"));
    acRADSessions = pages->addAction(QStringLiteral("RADIUS"));
    acRADSessions->setObjectName(QStringLiteral("acRADSessions"));
    acRADSessions->setToolTip(QStringLiteral("Сессии RADIUS сервера"));
    acRADSessions->setEnabled(TbvxPermissions::Allow(QStringLiteral("rad_sessions"), avView, QString(), true));
    acPrints = pages->addAction(QStringLiteral("Распечатки"));
    acPrints->setObjectName(QStringLiteral("acPrints"));
    acPrints->setToolTip(QStringLiteral("Работа с распечатками"));
    acPrints->setEnabled(TbvxPermissions::Allow(QStringLiteral("$prints"), avView, QString(), true));
    // Shared wiring of the page actions. Each lambda captures its own action by value, because the
    // loop variable is gone by the time of the click. A new page needs an entry in this list, a
    // frame in the stack, and a branch in both mappings and the loading chain of ShowPage() and in
    // RefreshCurrent(); without a branch it falls through to the job console or, when loading, to
    // the unknowns frame.
    for (QAction *a : {acStart, acUnknowns, acEvents, acRADSessions, acPrints}) {
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { ShowPage(a); });
    }
    acStart->setEnabled(TbvxPermissions::Allow(QStringLiteral("jt_codes"), avView, QString(), true));
    acEvents->setEnabled(TbvxPermissions::Allow(QStringLiteral("event_log"), avView, QString(), true));

    auto *central = new QWidget(this);
    auto *l = new QVBoxLayout(central);
    l->setContentsMargins(4, 4, 4, 4);
    lbPageCaption = new QLabel(central);
    lbPageCaption->setObjectName(QStringLiteral("lbPageCaption"));
    QFont f = lbPageCaption->font();
    f.setBold(true);
    // The heading scales with the system font: a default of 10 points gives a caption of 12.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    lbPageCaption->setFont(f);
    l->addWidget(lbPageCaption);
    nbPages = new QStackedWidget(central);
    nbPages->setObjectName(QStringLiteral("nbPages"));
    // The frames are only constructed here; their data is read by ShowPage() when a page is first
    // opened, so pages nobody visits cost no loading. The order in the stack carries no meaning,
    // because pages are selected by widget pointer and not by index.
    frameStartBilling = new TframeJobConsole(nbPages);
    frameUnknowns = new TframeUnknowns(nbPages);
    nbPages->addWidget(frameStartBilling);
    nbPages->addWidget(frameUnknowns);
    frameEvents = new TframeEvents(nbPages);
    nbPages->addWidget(frameEvents);
    frameRADSessions = new TframeRADSessions(nbPages);
    nbPages->addWidget(frameRADSessions);
    framePrints = new TframePrints(nbPages);
    nbPages->addWidget(framePrints);
    // Stretch 1 gives the pages all the spare height, while the caption above keeps its natural
    // size.
    l->addWidget(nbPages, 1);
    setCentralWidget(central);

    // Blanks the captions of panels 0 to 3. Both the status bar and a single panel may be absent,
    // hence the two checks.
    for (int i = 0; i < 4; ++i)
        if (tbxStatusBar && tbxStatusBar->Panel(i))
            tbxStatusBar->Panel(i)->SetCaption(QString());
    StartWorkDatePanel();
    ApplyFeatureSwitches();
    // setChecked() doesn't emit triggered, so the first page has to be opened by the direct call
    // that follows.
    acStart->setChecked(true);
    ShowPage(acStart);
}

TfrmMain::~TfrmMain()
{
    // The report module is told to forget the reports menu before this window goes away, so that
    // it keeps no pointer to a menu that dies with it. Instance() can be null, and then there is
    // nothing to detach.
    if (TDR *dr = TDR::Instance())
        dr->SetReportsMainMenu(nullptr);
    // Runs in the destructor body, while the child menus and actions still exist; Qt deletes the
    // children only later, in the base class destructor.
    SaveMenuState();
}

// Applies two independent switches. A feature or global parameter decides whether an entry is
// visible, and a permission decides whether it is enabled. With CLIENT_DEBTS on and no right to
// jt_client_debts, for example, the debtor list is shown but greyed out; with the feature off it
// is hidden whatever the right says.
void TfrmMain::ApplyFeatureSwitches()
{
    const auto on = [](const char *AFeature) { return TbvxFeatures::IsFeatureEnabled(QString::fromLatin1(AFeature)); };
    // Either feature is enough, so the page disappears only when both INTERNET and TELE are off.
    acUnknowns->setVisible(on("INTERNET") || on("TELE"));
    acRADSessions->setVisible(on("RADIUS_SERVER"));
    acJTClientDebts->setVisible(on("CLIENT_DEBTS"));
    acJTClientDebts->setEnabled(TbvxPermissions::Allow(QStringLiteral("jt_client_debts"), avView, QString(), true));
    // Both features are required here: IP_POOL_NAMES alone, without RADIUS_SERVER, leaves the
    // entry hidden.
    acIPPoolNames->setVisible(on("RADIUS_SERVER") && on("IP_POOL_NAMES"));
    acIPPoolNames->setEnabled(TbvxPermissions::Allow(QStringLiteral("ip_pool_names"), avView, QString(), true));
    // The default of false keeps the entry hidden when the parameter isn't set.
    acDocTemplates->setVisible(TbvxGlobalParams::GetBoolean(QStringLiteral("Tex_templates"), false));
    // The months are offered from the start of the billing period on.
    smiPeriodicCorrection->menuAction()->setVisible(on("ABON"));
    // A begin_bill_date that doesn't parse to a valid date leaves the submenu disabled, as there
    // is no first month to count from.
    smiPeriodicCorrection->setEnabled(
        ParseBeginBillDate(TbvxGlobalParams::GetValue(QStringLiteral("begin_bill_date"))).isValid());
}

// Switches to the page of the given action and loads it if that hasn't succeeded yet. Toolbar
// clicks and the constructor both come through here, so the checked button, the visible frame and
// the caption change together. An action that belongs to no other page selects the job console.
void TfrmMain::ShowPage(QAction *APage)
{
    QWidget *frame = APage == acUnknowns      ? static_cast<QWidget *>(frameUnknowns)
                   : APage == acEvents        ? static_cast<QWidget *>(frameEvents)
                   : APage == acRADSessions   ? static_cast<QWidget *>(frameRADSessions)
                   : APage == acPrints        ? static_cast<QWidget *>(framePrints)
                                              : static_cast<QWidget *>(frameStartBilling);
    // Maps the chosen frame back to its action instead of using APage directly. If APage is not a
    // page action, the frame is frameStartBilling, and the button and the caption then come from
    // acStart rather than from the foreign action.
    QAction *action = frame == frameUnknowns      ? acUnknowns
                    : frame == frameEvents        ? acEvents
                    : frame == frameRADSessions   ? acRADSessions
                    : frame == framePrints        ? acPrints
                                                  : acStart;
    // Needed when the call comes from code and not from a click. It emits toggled but not
    // triggered, so it doesn't call ShowPage() again.
    action->setChecked(true);
    try {
        // A page is read when first shown; later it keeps its state until refreshed.
        if (!FShown.contains(frame)) {
            // The frames have no common loading call. The console, the events and the unknowns
            // take the connection, while the RADIUS sessions and the prints are started without
            // one. The last branch serves the unknowns, unlike the mappings above, where the
            // fallback is the console.
            if (frame == frameStartBilling)
                frameStartBilling->Setup(CurrentDBConnection());
            else if (frame == frameEvents)
                frameEvents->Setup(CurrentDBConnection());
            else if (frame == frameRADSessions)
                frameRADSessions->LoadData();
            else if (frame == framePrints)
                framePrints->SetAnyClient();
            else
                frameUnknowns->Setup(CurrentDBConnection());
            // Reached only when loading didn't throw. A page that failed stays out of the list, so
            // the next click on its button tries the load again.
            FShown << frame;
        }
    } catch (const std::exception &e) {
        // The error doesn't stop the switch: after the message the code below still brings up the
        // frame, so the button, the caption and the page agree.
        MsgError(this, QString::fromLocal8Bit(e.what()));
    }
    // Comes after the loading, so the previous page stays on screen while a new one is being read.
    nbPages->setCurrentWidget(frame);
    lbPageCaption->setText(action->text());
}

// Serves F5 and the menu entry. It rereads only the visible page; the others keep what they have
// until they are shown and refreshed themselves.
void TfrmMain::RefreshCurrent()
{
    try {
        // Goes by the widget the stack shows, not by the checked action. The final branch is the
        // job console, matching the fallback of ShowPage().
        if (nbPages->currentWidget() == frameUnknowns)
            frameUnknowns->Refresh();
        else if (nbPages->currentWidget() == frameEvents)
            frameEvents->Refresh();
        else if (nbPages->currentWidget() == frameRADSessions)
            frameRADSessions->Refresh();
        else if (nbPages->currentWidget() == framePrints)
            framePrints->Reload();
        else
            frameStartBilling->Refresh();
    } catch (const std::exception &e) {
        // A failed refresh is only reported; the current page stays selected and F5 can be pressed
        // again.
        MsgError(this, QString::fromLocal8Bit(e.what()));
    }
}
