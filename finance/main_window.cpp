// The main window of bxPos (see the header).
#include "main_window.h"
#include "setup_dialog.h"
#include "references/reference_browser.h"
#include "reports/report_module.h"
#include "shell/about.h"
#include "shell/container_viewer.h"
#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/app_info.h"
#include "ui/tray_window.h"
#include "session/permissions.h"
#include "pos_report_frame.h"

#include "accounts_tab.h"
#include "claim_commands.h"
#include "data/finance_queries.h"
#include "payment_files_window.h"
#include "debtor_windows.h"
#include "pos_reports_menu.h"
#include "payments/claim_tab.h"
#include "payments/payment_dialogs.h"
#include "payments/payment_tabs.h"
#include "cashdesk/bar_code_payment.h"
#include "notifications/notifications_frame.h"
#include "reports/client_info_report.h"
#include "cashdesk/fiscal_docs.h"
#include "payments/reg_payment.h"
#include "billing/data/bank_registries.h"
#include "payments/data/payment_registries.h"
#include "list_helpers.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/features.h"
#include "session/global_params.h"
#include "reports/data/report_store.h"
#include "session/work_date.h"
#include "base/phisical_fields.h"

#include "session/session.h"
#include "ui/data_module.h"
#include "ui/image_list.h"
#include "ui/image_module.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// The main window joins a client search list, the client's balance and a set of tabs around one
// current client, FClientID. A selected row passes its client to SetClient, which updates the
// shown tab, the balance, the reports, the title and the commands; hidden tabs catch up when they
// are next shown. The go-to methods first make the client current, then its tab, then the record
// in it. The constructor builds menus and panes first, then restores saved settings, hides
// forbidden tabs and shows the first frame. The destructor detaches the shared modules from the
// window and saves its settings.
TfrmMain::TfrmMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
    // The object name is also the section under which the tray switch and the balance height are
    // read here and written in the destructor, so a new name would lose the saved values.
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Pos - BROVIX"));
    resize(1100, 640);
    SetCloseByEscape(false);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    tbiRun = file->addMenu(QStringLiteral("Запуск"));
    tbiRun->setObjectName(QStringLiteral("TBXSubmenuItem4"));
    BuildProgramsMenu(tbiRun);
    BuildFileCommands(file);
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("&Выход"));
    exit->setObjectName(QStringLiteral("acExit"));
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    // This must come before the references menu and the restoring of the tray switch below: it
    // creates acReferences and acMinimizeToTray.
    BuildViewMenu();
    BuildAdditionalMenu();
    smiReferences = menuBar()->addMenu(QStringLiteral("&Справочники"));
    smiReferences->setObjectName(QStringLiteral("smiReferences"));
    smiReferences->addAction(acReferences);
    tbxImport = menuBar()->addMenu(QStringLiteral("Импорт"));
    tbxImport->setObjectName(QStringLiteral("tbxImport"));
    BuildDebtorImportMenu(tbxImport, this);
    // The import menu is built elsewhere, so its actions are picked up by object name; findChild
    // gives null if a name does not match.
    acImportClientDebts = tbxImport->findChild<QAction *>(QStringLiteral("acImportClientDebts"));
    acClientDebtsFiles = tbxImport->findChild<QAction *>(QStringLiteral("acClientDebtsFiles"));
    // The commands are brought up to date each time the menu opens.
    connect(tbxImport, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
    // The reports of the program, as the report module lists them.
    smiReports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    smiReports->setObjectName(QStringLiteral("smiReports"));
    if (TDR *dr = TDR::Instance()) {
        // The permission check is set before the menu is handed over, so it is in place when the
        // module starts to work with the menu.
        dr->OnAllow = &TfrmMain::AllowReport;
        dr->SetReportsMainMenu(smiReports);
    }
    BuildHelpMenu();

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("swSplitter1"));
    swSplitter1 = split;
    auto *left = new QSplitter(Qt::Vertical, split);
    left->setObjectName(QStringLiteral("swSplitter2"));
    auto *pnlClients = new QWidget(left);
    pnlClients->setObjectName(QStringLiteral("pnlClients"));
    auto *lv = new QVBoxLayout(pnlClients);
    lv->setContentsMargins(4, 4, 4, 4);
    auto *sh = new QHBoxLayout;
    edSearch = new QLineEdit(pnlClients);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("Клиент, код, счёт, документ, договор"));
    auto *btnSearch = new QPushButton(QStringLiteral("Найти"), pnlClients);
    sh->addWidget(edSearch, 1);
    sh->addWidget(btnSearch);
    lv->addLayout(sh);
    lstClients = new QListWidget(pnlClients);
    lstClients->setObjectName(QStringLiteral("frameClientList"));
    lv->addWidget(lstClients, 1);
    frameClientBalance = new TframeClientBalance(left);
    left->addWidget(pnlClients);
    left->addWidget(frameClientBalance);
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 1);
    // The balance keeps the height the cashier gave it.
    swSplitter2 = left;
    const int balance = GlobalReadInteger(objectName(), QStringLiteral("swSplitter2"), 150);
    // The saved height is taken from a nominal 600: 150 gives 450 and 150, while 550 gives 120 and
    // 550, so the client list keeps its share. The splitter scales the two numbers to the real
    // height.
    left->setSizes({std::max(120, 600 - balance), std::max(0, balance)});

    tcFrames = new QTabWidget(split);
    tcFrames->setObjectName(QStringLiteral("tcFrames"));
    BuildClientTabs();
    split->addWidget(left);
    split->addWidget(tcFrames);
    split->setStretchFactor(1, 1);
    split->setSizes({380, 720});
    setCentralWidget(split);

    const auto search = [this] { Search(edSearch->text()); };
    connect(btnSearch, &QPushButton::clicked, this, search);
    connect(edSearch, &QLineEdit::returnPressed, this, search);
    connect(lstClients, &QListWidget::currentRowChanged, this, [this](int Row) {
        QListWidgetItem *it = Row >= 0 ? lstClients->item(Row) : nullptr;
        // The name is set before SetClient, which uses it for the reports and the title. Object
        // rows carry their client's id and name, so moving among the rows of one client changes
        // nothing.
        FClientName = it ? it->data(RoleClientName).toString() : QString();
        SetClient(it ? it->data(Qt::UserRole).toLongLong() : 0);
    });
    connect(lstClients, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *It) {
        // A double click can run database reads, so the whole go-to is guarded here and the
        // methods below may throw.
        poslists::Guarded(this, [this, It] { ClientListDblClick(It); });
    });
    BuildStatusBar();
    for (int i = 0; i < 4; ++i)
        if (tbxStatusBar && tbxStatusBar->Panel(i))
            tbxStatusBar->Panel(i)->SetCaption(QString());
    // The tray exists where the desktop has one; the switch follows the last run.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        connect(TrayIcon, &QSystemTrayIcon::activated, this, [this] { bvxwin::RestoreFromTray(this, TrayIcon); });
    }
    acMinimizeToTray->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("acMinimizeToTray"), false));
    acIdleEventerUpdate();
    // Forbidden tabs are hidden before the first frame is made, so that the active tab is one the
    // user may see.
    PrepareTabs();
    ApplySettings();
    UpdateActions();
    // The active tab's frame is made now; the others when they are first shown.
    poslists::Guarded(this, [this] { ShowActiveFrame(); });
}

void TfrmMain::PrepareTabs()
{
    // A tab whose records the user may not view is not offered.
    const std::pair<QWidget *, const char *> tabs[] = {{tsClientAccounts, "accounts"},
                                                       {tsClientPayments, "payment_docs"},
                                                       {tsClientBills, "bills"},
                                                       {tsClientClaims, "client_claims"}};
    // Each sheet is looked up by its widget, so the table does not depend on the order of the
    // tabs.
    for (const auto &[sheet, object] : tabs)
        tcFrames->setTabVisible(tcFrames->indexOf(sheet),
                                TbvxPermissions::Allow(QString::fromLatin1(object), avView, QString(), true));
    RefreshInfoTab();
    tcFrames->setTabVisible(tcFrames->indexOf(tsNotifications), TframeNotifications::IsEnabled(noClient));
}

// Applies the settings to the tabs and to the frames made so far. It runs from the constructor and
// again after the setup dialog is accepted, so it must work with frames that are still null.
void TfrmMain::ApplySettings()
{
    update();
    const bool icons = GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("main_show_icons"), true);
    TDI *images = TDI::Instance();
    // The program's numbered pictures, or the theme's where the number has none.
    struct TPicture
    {
        QWidget *Sheet;
        int Image;
        const char *Theme;
    };
    const TPicture pictures[] = {{tsClientInfoReport, 20, "help-about"},   {tsClientAccounts, 2, "wallet-open"},
                                 {tsClientPayments, 9, "view-bank"},       {tsClientBills, 370, "document-multiple"},
                                 {tsClientClaims, 378, "dialog-messages"}, {tsNotifications, 385, "notifications"}};
    if (icons)
        InitIconTheme();
    for (const TPicture &p : pictures) {
        // With icons switched off this stays empty, and setting it removes a picture shown before.
        QIcon icon;
        if (icons) {
            // The image module or its list may be absent; the null icon then leads to the theme's
            // picture, as a number without a picture does.
            icon = images && images->AllImages ? images->AllImages->Icon(p.Image) : QIcon();
            if (icon.isNull())
                icon = QIcon::fromTheme(QString::fromLatin1(p.Theme));
        }
        tcFrames->setTabIcon(tcFrames->indexOf(p.Sheet), icon);
    }
    if (frameAccounts)
        frameAccounts->ConfigChanged();
    if (frameClientInfoReport)
        frameClientInfoReport->ConfigChanged();
    if (frameNotifications)
        frameNotifications->ConfigChanged();
}

// Shows a sheet and its frame, or beeps and returns false when the tab is hidden. Callers still
// test the frame pointer before they use it.
bool TfrmMain::ActivateTab(QWidget *ASheet)
{
    const int i = tcFrames->indexOf(ASheet);
    if (i < 0 || !tcFrames->isTabVisible(i)) {
        QApplication::beep();
        return false;
    }
    // Setting the index that is already current sends no change signal, so in that case the frame
    // has to be shown directly.
    if (tcFrames->currentIndex() != i)
        tcFrames->setCurrentIndex(i); // shows its frame
    else
        ShowActiveFrame();
    return true;
}

TfrmMain::~TfrmMain()
{
    // The data module and the report module are shared and can outlive the window, so the
    // callbacks and the menu they got from it are taken back first.
    if (DM)
        DM->OnReconnect = nullptr;
    if (TDR *dr = TDR::Instance()) {
        dr->SetReportsMainMenu(nullptr);
        dr->OnAllow = nullptr;
    }
    if (TGlobalConfig *c = GlobalConfig()) {
        // The action and the splitter are children, which Qt deletes only after this body, so
        // their state can still be read here.
        c->WriteBoolean(objectName(), QStringLiteral("acMinimizeToTray"), acMinimizeToTray->isChecked());
        // Index 1 is the balance pane, whose height the constructor reads back.
        c->WriteInteger(objectName(), QStringLiteral("swSplitter2"), swSplitter2->sizes().value(1));
    }
}

void TfrmMain::changeEvent(QEvent *Event)
{
    TswDataFormStatus::changeEvent(Event);
    bvxwin::HideToTrayWhenMinimized(this, Event, TrayIcon, acMinimizeToTray);
}

// Reloads everything shown for the current client, which itself stays the same. AAll also discards
// the cached reference containers, and this comes first so that the reloads below do not use the
// old ones.
void TfrmMain::RefreshAll(bool AAll)
{
    if (AAll && DM && DM->Database())
        DM->Database()->InvalidateContainers(true, true, true);
    // Every frame drops its client; the active one reloads now, the others when next shown.
    DropClients();
    // The detour through 0 makes the balance see a change of client; the same id alone would not
    // have to cause a reload.
    frameClientBalance->SetClientID(0);
    frameClientBalance->SetClientID(FClientID);
    ShowActiveFrame();
    UpdateActions();
}

// Gives an empty string when no site is configured, and the help command then opens nothing.
QString TfrmMain::SupportPageURL()
{
    const QString site = GlobalReadString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QString());
    if (site.isEmpty())
        return {};
    return ProblemReportURL(site, QStringLiteral("bxPOS"), ApplicationInfo().FormatVersionM(),
                            ApplicationInfo().GetOptimalDBVersion(DM ? DM->Connection() : nullptr));
}

void TfrmMain::BuildViewMenu()
{
    smiView = menuBar()->addMenu(QStringLiteral("&Вид"));
    smiView->setObjectName(QStringLiteral("smiView"));
    acSetup = smiView->addAction(QStringLiteral("Настройки..."));
    acSetup->setObjectName(QStringLiteral("acSetup"));
    connect(acSetup, &QAction::triggered, this, [this] {
        // Only an accepted setup dialog leads to a reload; the reference containers are kept.
        if (ShowSetup(this)) {
            ApplySettings();
            RefreshAll(false);
        }
    });
    acClientList = smiView->addAction(QStringLiteral("Скрыть/показать список клиентов"));
    acClientList->setObjectName(QStringLiteral("acClientList"));
    acClientList->setShortcut(QKeySequence(Qt::Key_F2));
    addAction(acClientList);
    connect(acClientList, &QAction::triggered, this, [this] {
        // The client pane collapses and comes back at the width it had.
        static int width = 380;
        QList<int> sizes = swSplitter1->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // With panes of 380 and 720 the first call stores 380 and sets 0 and 1100; the next one
        // sets 380 and 720 again. The width is static, so it lasts until the program ends but is
        // not saved.
        if (sizes.value(0) > 0) {
            width = sizes[0];
            swSplitter1->setSizes({0, total});
        } else {
            // The window may have become narrower than the stored width in the meantime, so the
            // second size is kept from going negative.
            swSplitter1->setSizes({width, std::max(0, total - width)});
        }
    });
    smiView->addSeparator();
    acRefresh = smiView->addAction(QStringLiteral("&Обновить"));
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(acRefresh);
    connect(acRefresh, &QAction::triggered, this, [this] { poslists::Guarded(this, [this] { RefreshAll(false); }); });
    acRefreshAll = smiView->addAction(QStringLiteral("О&бновить справочники"));
    acRefreshAll->setObjectName(QStringLiteral("acRefreshAll"));
    acRefreshAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    addAction(acRefreshAll);
    connect(acRefreshAll, &QAction::triggered, this, [this] { poslists::Guarded(this, [this] { RefreshAll(true); }); });
    smiView->addSeparator();
    // The look of the program: the styles Qt offers here, the current one checked.
    smiThemes = smiView->addMenu(QStringLiteral("О&формление"));
    smiThemes->setObjectName(QStringLiteral("smiThemes"));
    connect(smiThemes, &QMenu::aboutToShow, this, [this] {
        // The menu is filled anew at each opening, so the check mark follows a style set since the
        // last time. clear() also deletes the old items, which the menu owns.
        smiThemes->clear();
        const QString current = QApplication::style() ? QApplication::style()->name() : QString();
        for (const QString &key : QStyleFactory::keys()) {
            QAction *item = smiThemes->addAction(key);
            item->setCheckable(true);
            // The style's own name and the factory's key can differ in case.
            item->setChecked(key.compare(current, Qt::CaseInsensitive) == 0);
            // The key is captured by value, because the action fires long after the loop has
            // ended.
            connect(item, &QAction::triggered, this, [key] { QApplication::setStyle(key); });
        }
    });
    acMinimizeToTray = smiView->addAction(QStringLiteral("&Сворачивать в системный лоток"));
    acMinimizeToTray->setObjectName(QStringLiteral("acMinimizeToTray"));
    acMinimizeToTray->setCheckable(true);

    // The action gets no place in this menu; the constructor adds it to the references menu.
    // Adding it to the window as well makes its shortcut work there.
    acReferences = new QAction(QStringLiteral("&Справочники..."), this);
    acReferences->setObjectName(QStringLiteral("acReferences"));
    acReferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
    addAction(acReferences);
    connect(acReferences, &QAction::triggered, this, [this] {
        poslists::Guarded(this, [this] { ShowReferences(this, [](TbuDataContainer *, bool &) {}); });
    });
}

void TfrmMain::BuildHelpMenu()
{
    smiHelp = menuBar()->addMenu(QStringLiteral("&?"));
    smiHelp->setObjectName(QStringLiteral("smiHelp"));
    // The maker's problem-report page, when the installation names its site.
    TBXItem45 = smiHelp->addAction(QStringLiteral("Задать вопрос службе ТП..."));
    TBXItem45->setObjectName(QStringLiteral("TBXItem45"));
    connect(TBXItem45, &QAction::triggered, this, [] {
        // The address is built at the click, so it carries the database version of the connection
        // as it is then.
        const QString url = SupportPageURL();
        if (!url.isEmpty())
            QDesktopServices::openUrl(QUrl(url));
    });
    smiHelp->addSeparator();
    acHelp = smiHelp->addAction(QStringLiteral("&Справка по программе..."));
    acHelp->setObjectName(QStringLiteral("acHelp"));
    acHelp->setShortcut(QKeySequence(Qt::Key_F1));
    acHelp->setProperty("HelpContext", 1000);
    addAction(acHelp);
    connect(acHelp, &QAction::triggered, this, [] {
        if (DM && !DM->HelpFile().isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(DM->HelpFile()));
    });
    acAbout = smiHelp->addAction(QStringLiteral("&О программе"));
    acAbout->setObjectName(QStringLiteral("acAbout"));
    connect(acAbout, &QAction::triggered, this, [this] {
        poslists::Guarded(this, [this] {
            TBrovixConnection *session = DM ? DM->Connection() : nullptr;
            TbuDBConnection *db = CurrentDBConnection();
            // The box opens without a connection too; the values that would come from it are left
            // empty.
            ShowAbout(this, QStringLiteral("Пользователь: %1").arg(db ? db->User() : QString()),
                      QStringLiteral("Сервер: %1").arg(db ? db->Database() : QString()),
                      QStringLiteral("Версия БД: %1").arg(session && session->Connected() ? session->GetDBVersion() : QString()),
                      QStringLiteral("Ревизии (App / DB): %1").arg(ApplicationInfo().GetOptimalDBVersion(session)));
        });
    });
    smiHelp->addSeparator();
    acViewDataBase = smiHelp->addAction(QStringLiteral("Datasets..."));
    acViewDataBase->setObjectName(QStringLiteral("acViewDataBase"));
    acViewDataBase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    addAction(acViewDataBase);
    connect(acViewDataBase, &QAction::triggered, this, [this] {
        // A hidden command does nothing, even if the action is triggered some other way.
        if (acViewDataBase->isVisible())
            ShowViewDatabase(this);
    });
    connect(smiHelp, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
}

// Replaces the client list with the clients that match the text and makes the first one current.
// Returns the number of clients; other methods, such as GoToClient, rely on the list being filled
// on return.
int TfrmMain::Search(const QString &AText)
{
    // The query runs before the list is touched, so if it throws, the former rows and the current
    // client remain.
    const auto found = TFinanceQueries::FindClients(CurrentDBConnection(), AText);
    {
        // Clearing the list would otherwise report a lost row and set client 0 for a moment,
        // making every search reload the panes twice.
        const QSignalBlocker block(lstClients);
        lstClients->clear();
        for (const auto &c : found) {
            // A client named Alfa with code 17 is shown as "Alfa (17)"; without a code the name
            // stands alone.
            const QString name = c.Code.isEmpty() ? c.Name : c.Name + QStringLiteral(" (") + c.Code + u')';
            auto *it = new QListWidgetItem(name);
            it->setData(Qt::UserRole, c.Id);
            it->setData(RoleClientName, name);
            lstClients->addItem(it);
            // The objects the text matched, under their client; a double click goes to them.
            for (const auto &o : c.Objects) {
                auto *obj = new QListWidgetItem(QStringLiteral("    ") + o.Text);
                // An object row holds its client's id in the same role as the client row, so
                // selecting either one selects the client. RoleTbl is filled only here, and
                // ClientListDblClick tells the two kinds apart by it.
                obj->setData(Qt::UserRole, c.Id);
                obj->setData(RoleClientName, name);
                obj->setData(RoleTbl, QString(o.Tbl));
                obj->setData(RoleObjectId, o.Id);
                obj->setForeground(QColor(0, 0, 0x80));
                obj->setToolTip(name);
                lstClients->addItem(obj);
            }
        }
        // Counts clients, not rows: two clients with three matched objects make five rows and a
        // count of 2.
        FFoundClients = int(found.size());
    }
    const QString count = QStringLiteral("Найдено клиентов: %1").arg(found.size());
    if (tbxStatusBar && tbxStatusBar->Panel(0)) {
        tbxStatusBar->Panel(0)->SetCaption(count);
        tbxStatusBar->Panel(0)->SetHint(count);
    }
    if (found.isEmpty()) {
        // The signals were blocked while the list was emptied, so the row handler has not run, and
        // the name and the client are reset by hand.
        FClientName.clear();
        SetClient(0);
    } else {
        // The blocker is gone by now, so this runs the row handler and through it SetClient.
        lstClients->setCurrentRow(0);
    }
    return int(found.size());
}

// Makes a client current for the whole window; 0 means none. The caller sets FClientName first,
// since this method only reads it.
void TfrmMain::SetClient(qint64 AClientId)
{
    // The same client is not loaded again. A forced reload therefore goes through RefreshAll or
    // BalancesFollow, not through here.
    if (AClientId == FClientID)
        return;
    // Stored before anything is shown, because the steps below work for the current client.
    FClientID = AClientId;
    // Only the shown tab takes the client now; the others when they are next shown.
    poslists::Guarded(this, [this] { ShowActiveFrame(); });
    // After a declined reconnect nothing more is read: the balance is emptied rather than left
    // showing the former client, and the rest follows silently once the connection is back.
    const auto quietOffline = [this](const auto &AWork) {
        try {
            AWork();
        } catch (const std::exception &e) {
            // An error is shown only while the connection stands; offline it is dropped, as one
            // lost connection would otherwise bring a message for each step.
            if (Online())
                ErrorDlg(this, poslists::ErrorText(e), {bvx_mbOK});
        }
    };
    // The connection is tested after the frame was shown, since it may have been lost during that
    // very step.
    if (!Online()) {
        frameClientBalance->SetClientID(0);
    } else {
        quietOffline([&] { frameClientBalance->SetClientID(AClientId); });
        // Each step is wrapped on its own, so that a failure of the balance does not keep the
        // reports, the title or the commands from following.
        quietOffline([&] { PosReportsFollowClient(AClientId, FClientName); });
    }
    quietOffline([&] { RefreshCaption(); });
    quietOffline([&] { UpdateActions(); });
}

// Without a data module or a session object the answer is true; only an existing session that is
// not connected counts as offline.
bool TfrmMain::Online()
{
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    return !session || session->Connected();
}

void TfrmMain::RefreshCaption()
{
    if (DM)
        DM->RefreshMainFormCaption();
    // Read after the data module's refresh, so the additions go onto the title it left. With
    // client "Alfa (17)" and wire "w1" the title ends in "[Alfa (17)] [w1]".
    QString caption = windowTitle();
    if (!FClientName.isEmpty())
        caption = QStringLiteral("%1 [%2]").arg(caption, FClientName);
    // Online() is tested first, so that neither the parameter nor the wire names are read without
    // a connection.
    if (Online() && TbvxGlobalParams::GetBoolean(QStringLiteral("show_wire_names_in_title"), false)) {
        const QString wire = WireName();
        if (!wire.isEmpty() && wire != QLatin1String("-"))
            caption = QStringLiteral("%1 [%2]").arg(caption, wire);
    }
    setWindowTitle(caption);
}

QString TfrmMain::WireName()
{
    QListWidgetItem *it = lstClients->currentItem();
    // The names are read for FClientID but kept on the current row, so both must stand for the
    // same client. The row handler ensures it: the row is current and FClientID is set before the
    // title is refreshed.
    if (!it || FClientID == 0)
        return {};
    // Read once per found row; "-" marks a client without wires.
    QVariant v = it->data(Qt::UserRole + 1);
    if (!v.isValid()) {
        const QString names = TFinanceQueries::WireNames(CurrentDBConnection(), FClientID);
        v = names.isEmpty() ? QStringLiteral("-") : names;
        it->setData(Qt::UserRole + 1, v);
    }
    return v.toString();
}

// The report module calls this to learn whether a report is offered. It uses nothing of the
// window, and without a report module it allows everything.
bool TfrmMain::AllowReport(qint64 AReportId)
{
    TDR *dr = TDR::Instance();
    if (!dr)
        return true;
    // A report without a link is offered to all; a linked one by the view right on its link's
    // code, and not at all when the link's code is gone.
    for (const TReportLink &link : dr->Links()) {
        // The first link of the report decides; any further links to the same report are not
        // looked at.
        if (link.ReportID != AReportId)
            continue;
        if (link.ObjCode.isEmpty())
            return false;
        QString object, context;
        // The link's code is split into the object and the context, and the view right is asked
        // for that pair.
        SplitObjectCode(link.ObjCode, object, context);
        return TbvxPermissions::Allow(object, avView, context, true);
    }
    return true;
}

// Sets client 0 in the frames made so far; the others are still null. FClientID is not touched, so
// the window keeps its client and the frames take it again when shown.
void TfrmMain::DropClients()
{
    if (frameAccounts)
        frameAccounts->UpdateClient(0);
    if (framePayments)
        framePayments->UpdateClient(0);
    if (frameBills)
        frameBills->UpdateClient(0);
    if (frameClaims)
        frameClaims->UpdateClient(0);
    if (frameClientInfoReport)
        frameClientInfoReport->UpdateClient(0);
    if (frameNotifications)
        frameNotifications->UpdateClient(0);
}

void TfrmMain::BalancesFollow()
{
    // 0 and then the client force the reload of the balances.
    const qint64 id = FClientID;
    // The id was copied first and is set again right after the 0, so the balance pane ends on the
    // client it had.
    frameClientBalance->SetClientID(0);
    frameClientBalance->SetClientID(id);
    // The shown accounts are read again keeping the current account; hidden ones when next shown.
    if (frameAccounts) {
        // Only a shown frame that already holds this client is refreshed in place. In any other
        // case its client is dropped, and it loads when it is next shown.
        if (tcFrames->currentWidget() == tsClientAccounts && frameAccounts->ClientId() == id)
            frameAccounts->Refresh();
        else
            frameAccounts->UpdateClient(0);
    }
    // The other side of the links follows as well; each list keeps its current row.
    if (frameBills)
        frameBills->Refresh();
    if (framePayments)
        framePayments->Refresh();
}

// Makes a client current by its row in the list, searching by its code when it is not listed. On
// false the list may already hold the results of that search, with its first client current.
bool TfrmMain::GoToClient(qint64 AClientId)
{
    for (int i = 0; i < lstClients->count(); ++i)
        if (lstClients->item(i)->data(Qt::UserRole).toLongLong() == AClientId) {
            lstClients->setCurrentRow(i);
            return true;
        }
    const QString code = TFinanceQueries::ClientCode(CurrentDBConnection(), AClientId);
    // Without a code there is nothing to search for, and the list stays as it is.
    if (code.isEmpty()) {
        QApplication::beep();
        return false;
    }
    edSearch->setText(code);
    Search(code);
    // Search has already made its first row current; the wanted client may be further down or, if
    // the code did not bring it up, not there at all.
    for (int i = 0; i < lstClients->count(); ++i)
        if (lstClients->item(i)->data(Qt::UserRole).toLongLong() == AClientId) {
            lstClients->setCurrentRow(i);
            return true;
        }
    QApplication::beep();
    return false;
}

// Looks in the accounts of the current client only; the overload with a client id makes that
// client current first.
bool TfrmMain::GoToAccount(qint64 AAccountId)
{
    if (!ActivateTab(tsClientAccounts) || !frameAccounts)
        return false;
    if (!frameAccounts->GoToAccount(AAccountId)) {
        QApplication::beep();
        return false;
    }
    frameAccounts->grid->setFocus();
    return true;
}

bool TfrmMain::GoToAccount(qint64 AClientId, qint64 AAccountId)
{
    // The order of the two calls matters, since the account is sought among the current client's.
    // If the client cannot be reached, the tab is not changed.
    return GoToClient(AClientId) && GoToAccount(AAccountId);
}

bool TfrmMain::GoToPayment(qint64 APaymentDocId)
{
    if (!ActivateTab(tsClientPayments) || !framePayments)
        return false;
    // A payment the client does not have leaves the tab without a current row, and the window
    // where it is: there is no document to show instead.
    if (!framePayments->GoToPayment(APaymentDocId))
        return false;
    // The focus moves only after the payment was found, so a failed go-to leaves it where it was.
    framePayments->FocusList();
    return true;
}

bool TfrmMain::GoToPayment(qint64 AClientId, qint64 APaymentDocId)
{
    // As with accounts, the client must be current before its payment is sought.
    return GoToClient(AClientId) && GoToPayment(APaymentDocId);
}

void TfrmMain::ClientListDblClick(QListWidgetItem *AItem)
{
    // A client row has nothing to go to; an object row makes its client current, then goes.
    if (!AItem || AItem->data(RoleTbl).toString().isEmpty())
        return;
    const qint64 client = AItem->data(Qt::UserRole).toLongLong();
    if (client <= 0)
        return;
    // Selecting the row runs the row handler at once, so the client is already current when the
    // go-to starts.
    if (lstClients->currentItem() != AItem)
        lstClients->setCurrentItem(AItem);
    const QString tbl = AItem->data(RoleTbl).toString();
    // The table mark is known to be non-empty from the first check, so taking its first character
    // is valid.
    GoToSearchRow(tbl.at(0), AItem->data(RoleObjectId).toString());
}

// The mark decides the tab: 'B' leads to the bills and 'a' to the accounts. Anything else keeps
// the current tab, beeps and returns false.
bool TfrmMain::GoToSearchRow(QChar ATbl, const QString &AId)
{
    QWidget *target = ATbl == u'B' ? tsClientBills : ATbl == u'a' ? tsClientAccounts : tcFrames->currentWidget();
    // Another tab is painted once, when the go-to is done.
    const bool other = target != tcFrames->currentWidget();
    if (other)
        tcFrames->setUpdatesEnabled(false);
    // The destructor switches painting on again on every return and also when the go-to throws;
    // otherwise the tabs would stay frozen. It runs after the returned call has finished, so the
    // tab is painted in its final state.
    struct TPaint
    {
        QTabWidget *Tabs;
        bool Other;
        ~TPaint()
        {
            if (Other) {
                Tabs->setUpdatesEnabled(true);
                Tabs->repaint();
            }
        }
    } paint{tcFrames, other};
    bool ok = false;
    // A text that is not wholly a number, such as "12a", gives 0.
    qint64 id = AId.toLongLong(&ok);
    if (!ok)
        id = 0;
    if (ATbl == u'B')
        return GoToBill(id);
    if (ATbl == u'a')
        return GoToAccount(id);
    QApplication::beep();
    return false;
}

bool TfrmMain::GoToBill(qint64 ABillId)
{
    if (!ActivateTab(tsClientBills) || !frameBills)
        return false;
    // A bill the frame cannot find leaves the bills tab open, without moving the focus to its
    // list.
    if (!frameBills->GoToBill(ABillId))
        return false;
    frameBills->FocusList();
    return true;
}

bool TfrmMain::GoToBill(qint64 AClientId, qint64 ABillId)
{
    // The bill is sought only once its client is current.
    return GoToClient(AClientId) && GoToBill(ABillId);
}
