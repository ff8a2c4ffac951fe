// The main window of bxTrafora (see the header).
#include "main_window.h"

#include "data_module.h"
#include "settings_dialogs.h"

#include "statistics/calls_page.h"
#include "statistics/flow_pages.h"
#include "statistics/grouped_page.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ui/data_module.h"
#include "ui/job_start.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"

#include "references/reference_browser.h"
#include "reports/report_module.h"
#include "shell/about.h"
#include "shell/container_viewer.h"
#include "shell/splash_form.h"
#include "ui/application.h"
#include "billing/auto_rebill.h"
#include "zones/zpc_man.h"

#include "containers/container_database.h"
#include "session/app_info.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/tray_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QUrl>

namespace {

// The constructor reads the setting under this key and the destructor writes it, so both must use
// the same one.
const QString kMinimizeToTray = QStringLiteral("acMinimizeToTray");

// The support tracker's host, as the suite's other programs keep it.
QString SupportSite() { return GlobalReadString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QString()); }

} // namespace

// Builds the actions, menus and toolbar, then the page stack, then reads the stored settings, and
// last applies the rights, which opens the calls page. The order matters: the format setters walk
// the items of the format menus, and ShowPage needs pcMain and hands the loaded formats to the
// page it creates.
TfrmMain::TfrmMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Trafora - BROVIX"));
    resize(1280, 760);
    SetCloseByEscape(false);

    // Creates an action, stores it in the given member and adds it to the window itself, so that
    // its shortcut belongs to the window and not just to a menu.
    const auto action = [this](QAction *&A, const char *AName, const QString &ACaption) {
        A = new QAction(ACaption, this);
        A->setObjectName(QLatin1String(AName));
        addAction(A);
    };
    action(acReconnect, "acReconnect", QStringLiteral("&Переподключение..."));
    connect(acReconnect, &QAction::triggered, this, Guarded([this](bool) { Reconnect(); }));
    action(acChangePassword, "acChangePassword", QStringLiteral("&Смена пароля..."));
    connect(acChangePassword, &QAction::triggered, this, Guarded([](bool) {
                // DM is tested when the action is triggered, not once while the menu is built,
                // because the action lives as long as the window.
                if (DM)
                    DM->ChangePassword();
            }));
    action(acExit, "acExit", QStringLiteral("&Выход"));
    acExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(acExit, &QAction::triggered, this, &QWidget::close);
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->addAction(acReconnect);
    file->addAction(acChangePassword);
    file->addSeparator();
    tbiRun = file->addMenu(QStringLiteral("Запуск"));
    tbiRun->setObjectName(QStringLiteral("tbiRun"));
    BuildProgramsMenu(tbiRun);
    file->addSeparator();
    file->addAction(acExit);

    // The exclusive group keeps one page button pressed: when a Show method checks its own action,
    // the group releases the one before.
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    acCalls = new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Звонки"), group);
    acCalls->setObjectName(QStringLiteral("acCalls"));
    acTraffic = new QAction(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Трафик"), group);
    acTraffic->setObjectName(QStringLiteral("acTraffic"));
    acStats = new QAction(style()->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("Статистика"), group);
    acStats->setObjectName(QStringLiteral("acStats"));
    acNetFlow = new QAction(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Стат-ка NF"), group);
    acNetFlow->setObjectName(QStringLiteral("acNetFlow"));
    acNetFlow->setToolTip(QStringLiteral("Статистика NetFlow"));
    acNetFlow->setStatusTip(acNetFlow->toolTip());
    acNetFlowRecords = new QAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Записи NetFlow"), group);
    acNetFlowRecords->setObjectName(QStringLiteral("acNetFlowRecords"));
    acRadSessions = new QAction(style()->standardIcon(QStyle::SP_ComputerIcon), QStringLiteral("Сессии RADIUS"), group);
    acRadSessions->setObjectName(QStringLiteral("acRadSessions"));
    for (QAction *a : {acCalls, acTraffic, acStats, acNetFlow, acNetFlowRecords, acRadSessions})
        a->setCheckable(true);
    // setChecked does not emit triggered, so no page is created here; ApplyPageRights opens the
    // first one at the end of the constructor.
    acCalls->setChecked(true);
    acRefresh = new QAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("&Обновить"), this);
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(Qt::Key_F5);
    connect(acCalls, &QAction::triggered, this, [this] { ShowPage(0); });
    connect(acTraffic, &QAction::triggered, this, [this] { ShowPage(1); });
    connect(acStats, &QAction::triggered, this, [this] { ShowStatsPage(); });
    connect(acNetFlow, &QAction::triggered, this, [this] { ShowNetFlowPage(); });
    connect(acNetFlowRecords, &QAction::triggered, this, [this] { ShowNetFlowRecordsPage(); });
    connect(acRadSessions, &QAction::triggered, this, [this] { ShowRadSessionsPage(); });
    // Refreshes the page in view. FActive has to come last: it keeps pointing at the calls or
    // traffic page shown last even while another page is on top, so testing it earlier would
    // search a page the user does not see.
    connect(acRefresh, &QAction::triggered, this, [this] {
        if (FStats && pcMain->currentWidget() == FStats)
            FStats->Refresh();
        else if (FNetFlow && pcMain->currentWidget() == FNetFlow)
            FNetFlow->Refresh();
        else if (FNetFlowRecords && pcMain->currentWidget() == FNetFlowRecords)
            FNetFlowRecords->Refresh();
        else if (FRadSessions && pcMain->currentWidget() == FRadSessions)
            FRadSessions->Refresh();
        else if (FActive)
            FActive->Search();
    });

    QMenu *view = menuBar()->addMenu(QStringLiteral("&Вид"));
    // The radio items' data are the format values; gigabytes have no item.
    const auto formats = [&](QMenu *AMenu, const QList<QPair<QString, int>> &AItems, std::function<void(int)> AChoose) {
        // One group per menu, so the choice of a duration format does not release the chosen
        // volume format.
        auto *g = new QActionGroup(AMenu);
        for (const auto &it : AItems) {
            QAction *a = AMenu->addAction(it.first);
            a->setCheckable(true);
            a->setData(it.second);
            g->addAction(a);
            // The value and the callback are captured by copy, since the list and the parameter
            // are gone by the time an item is clicked.
            connect(a, &QAction::triggered, this, [AChoose, v = it.second] { AChoose(v); });
        }
    };
    tbxDurationOutputFormat = view->addMenu(QStringLiteral("Показывать &длительность"));
    tbxDurationOutputFormat->setObjectName(QStringLiteral("tbxDurationOutputFormat"));
    // The numbers are what is stored in the settings, and they also index FDurFormat, so they need
    // not follow the order shown: the second item has value 3. Items can be moved freely, but a
    // changed number would give stored settings another meaning.
    formats(tbxDurationOutputFormat,
            {{QStringLiteral("В секундах (сек)"), 0}, {QStringLiteral("В минутах (мин.дес)"), 3},
             {QStringLiteral("В минутах (мин:сек)"), 1}, {QStringLiteral("В часах (час:мин:сек)"), 2}},
            [this](int V) {
                // The 1 passed here is the same fallback that LoadDurationFormats reads with, so
                // the two should change together. Without a configuration the format still
                // applies, until the program ends.
                if (TGlobalConfig *cfg = GlobalConfig())
                    cfg->WriteInteger(SectionName(), QStringLiteral("dur_output_format"), V, 1);
                SetDurationFormat(V);
            });
    tbxVolumeOutputFormat = view->addMenu(QStringLiteral("Показывать &трафик"));
    tbxVolumeOutputFormat->setObjectName(QStringLiteral("tbxVolumeOutputFormat"));
    formats(tbxVolumeOutputFormat,
            {{QStringLiteral("В байтах"), 3}, {QStringLiteral("В килобайтах"), 0}, {QStringLiteral("В мегабайтах"), 1}},
            [this](int V) {
                // The 0 matches the fallback the constructor reads this setting with.
                if (TGlobalConfig *cfg = GlobalConfig())
                    cfg->WriteInteger(SectionName(), QStringLiteral("vol_output_format"), V, 0);
                SetVolumeFormat(V);
            });
    // The separator and the item below are added to the same menu as the formats but are not
    // checkable. SetDurationFormat relies on that: their empty data reads as 0, which is the value
    // of the seconds format.
    tbxDurationOutputFormat->addSeparator();
    QAction *fmt = tbxDurationOutputFormat->addAction(QStringLiteral("Форматирование"));
    fmt->setObjectName(QStringLiteral("tbiFormattings"));
    connect(fmt, &QAction::triggered, this, [this] { ShowTimeFormats(); });
    QAction *setup = new QAction(QStringLiteral("&Настройки..."), this);
    setup->setObjectName(QStringLiteral("tbxSetUp"));
    connect(setup, &QAction::triggered, this, [this] { ShowSetup(); });
    // Both insertions go directly before the duration submenu, so the separator lands between the
    // two: settings, separator, duration.
    view->insertAction(tbxDurationOutputFormat->menuAction(), setup);
    view->insertSeparator(tbxDurationOutputFormat->menuAction());
    view->addSeparator();
    view->addAction(acRefresh);
    action(acRefreshAll, "acRefreshAll", QStringLiteral("О&бновить справочники..."));
    acRefreshAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    connect(acRefreshAll, &QAction::triggered, this, Guarded([this](bool) {
                // The dictionaries are read again when next used; the page now.
                if (DM && DM->Database())
                    DM->Database()->InvalidateContainers();
                // Goes through the handler of acRefresh, so the choice of the page to reload is
                // made in one place.
                if (acRefresh->isEnabled())
                    acRefresh->trigger();
            }));
    view->addAction(acRefreshAll);
    view->addSeparator();
    mnThemes = view->addMenu(QStringLiteral("О&формление"));
    mnThemes->setObjectName(QStringLiteral("mnThemes"));
    // The list is rebuilt each time the menu opens, so the check mark follows the style in use.
    // clear() also deletes the items of the last opening, which would otherwise pile up.
    connect(mnThemes, &QMenu::aboutToShow, this, Guarded([this] {
                mnThemes->clear();
                const QString current = QApplication::style() ? QApplication::style()->name() : QString();
                for (const QString &key : QStyleFactory::keys()) {
                    QAction *item = mnThemes->addAction(key);
                    item->setCheckable(true);
                    // Compared without regard to case, as QStyleFactory itself treats style names.
                    item->setChecked(key.compare(current, Qt::CaseInsensitive) == 0);
                    connect(item, &QAction::triggered, this, Guarded([key](bool) { QApplication::setStyle(key); }));
                }
            }));
    action(acMinimizeToTray, "acMinimizeToTray", QStringLiteral("&Сворачивать в системный лоток"));
    acMinimizeToTray->setCheckable(true);
    view->addAction(acMinimizeToTray);

    QMenu *refs = menuBar()->addMenu(QStringLiteral("&Справочники"));
    action(acReferences, "acReferences", QStringLiteral("&Справочники..."));
    acReferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
    connect(acReferences, &QAction::triggered, this,
            Guarded([this](bool) { ShowReferences(this, [](TbuDataContainer *, bool &) {}); }));
    refs->addAction(acReferences);
    refs->addSeparator();
    action(acPhoneCodes, "acPhoneCodes", QStringLiteral("Коды направлений..."));
    connect(acPhoneCodes, &QAction::triggered, this, Guarded([this](bool) { ShowZPCMan(this, mmPhoneCodes); }));
    refs->addAction(acPhoneCodes);
    action(acTariffZones, "acTariffZones", QStringLiteral("Тарифные зоны..."));
    connect(acTariffZones, &QAction::triggered, this, Guarded([this](bool) { ShowZPCMan(this, mmZones); }));
    refs->addAction(acTariffZones);

    // The report module fills it with the program's reports while the window lives.
    smiReports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    smiReports->setObjectName(QStringLiteral("smiReports"));
    if (TDR *dr = TDR::Instance())
        dr->SetReportsMainMenu(smiReports);
    // With no report module nothing fills the menu, so it is hidden rather than shown empty.
    smiReports->menuAction()->setVisible(TDR::Instance() != nullptr);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&?"));
    action(acAskSupport, "acAskSupport", QStringLiteral("Задать вопрос службе ТП..."));
    connect(acAskSupport, &QAction::triggered, this, Guarded([](bool) {
                // The address is built at the click, so it carries the version of the database
                // connected at that moment.
                const QString url = SupportPageURL(SupportSite());
                if (!url.isEmpty())
                    QDesktopServices::openUrl(QUrl(url));
            }));
    help->addAction(acAskSupport);
    help->addSeparator();
    action(acHelp, "acHelp", QStringLiteral("&Справка по программе...\tF1"));
    acHelp->setProperty("HelpContext", 1000);
    connect(acHelp, &QAction::triggered, this, Guarded([](bool) {
                if (DM && !DM->HelpFile().isEmpty())
                    QDesktopServices::openUrl(QUrl::fromLocalFile(DM->HelpFile()));
            }));
    help->addAction(acHelp);
    action(acAbout, "acAbout", QStringLiteral("&О программе"));
    connect(acAbout, &QAction::triggered, this, Guarded([this](bool) {
                // The box also opens without a connection: user, server and database version are
                // then shown empty.
                TbuDBConnection *db = DM ? DM->DBConnection() : nullptr;
                TBrovixConnection *session = DM ? DM->Connection() : nullptr;
                ShowAbout(this, QStringLiteral("Пользователь: %1").arg(db ? db->User() : QString()),
                          QStringLiteral("Сервер: %1").arg(db ? db->Database() : QString()),
                          QStringLiteral("Версия БД: %1").arg(session && session->Connected() ? session->GetDBVersion() : QString()),
                          QStringLiteral("Ревизии (App / DB): %1").arg(ApplicationInfo().GetOptimalDBVersion(session)));
            }));
    help->addAction(acAbout);
    help->addSeparator();
    action(miShowDatabase, "miShowDatabase", QStringLiteral("Datasets..."));
    miShowDatabase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    connect(miShowDatabase, &QAction::triggered, this, Guarded([this](bool) { ShowViewDatabase(this); }));
    help->addAction(miShowDatabase);

    auto *tb = addToolBar(QStringLiteral("Страницы"));
    tb->setObjectName(QStringLiteral("tbPages"));
    tb->setIconSize(QSize(24, 24));
    tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tb->setMovable(false);
    tb->addAction(acCalls);
    tb->addAction(acTraffic);
    tb->addAction(acStats);
    tb->addAction(acNetFlow);
    tb->addAction(acNetFlowRecords);
    tb->addAction(acRadSessions);
    tb->addSeparator();
    tb->addAction(acRefresh);

    pcMain = new QStackedWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    setCentralWidget(pcMain);
    for (int i = 0; i < 4; ++i)
        if (tbxStatusBar && tbxStatusBar->Panel(i))
            tbxStatusBar->Panel(i)->SetCaption(QString());
    // The tray only where the desktop has one; without it minimising stays a plain minimise.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // A tray icon without a picture is not visible, so MainIcon() stands in when the
        // application has no icon set.
        TrayIcon = new QSystemTrayIcon(QApplication::windowIcon().isNull() ? MainIcon() : QApplication::windowIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        TrayIcon->setToolTip(windowTitle());
        connect(TrayIcon, &QSystemTrayIcon::activated, this,
                Guarded([this](QSystemTrayIcon::ActivationReason) { bvxwin::RestoreFromTray(this, TrayIcon); }));
    }
    acMinimizeToTray->setChecked(GlobalReadBoolean(SectionName(), kMinimizeToTray, false));
    // The callback refers to this window, which is why the destructor takes it back.
    if (DM)
        DM->OnReconnect = [this](TbvxDataModule *) { DataModuleReconnected(); };
    // Set before the first page is created below, so that page already loads with the database's
    // coefficient. With a data module of another type the coefficient is left as it was.
    if (auto *dm = qobject_cast<TDM *>(DM.data()))
        SetVolumeCoeff(dm->GetVolumeCoeff());
    // There are no pages yet, so the two format calls just check the menu items and fill the
    // fields that ShowPage later passes to a new page.
    LoadDurationFormats();
    SetVolumeFormat(GlobalReadInteger(SectionName(), QStringLiteral("vol_output_format"), 0));
    ApplyPageRights();
    // ShowPage(0) has already changed the current page, but the connection below did not exist
    // then, so the first update is made by hand.
    UpdateActions();
    // The actions that depend on the page shown follow it.
    connect(pcMain, &QStackedWidget::currentChanged, this, [this](int) { UpdateActions(); });
}

TfrmMain::~TfrmMain()
{
    // A reconnect after this point would otherwise call into a destroyed window.
    if (DM)
        DM->OnReconnect = nullptr;
    // The menu dies with the window, so the report module must let go of it first.
    if (TDR *dr = TDR::Instance())
        dr->SetReportsMainMenu(nullptr);
    // Child objects are deleted after the destructor's body, so the action can still be asked for
    // its state here.
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteBoolean(SectionName(), kMinimizeToTray, acMinimizeToTray->isChecked(), false);
}

// An empty site gives an empty address, which the support action takes as nothing to open.
QString TfrmMain::SupportPageURL(const QString &ASite)
{
    if (ASite.isEmpty())
        return QString();
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    return ProblemReportURL(ASite, QStringLiteral("bxTrafora"), ApplicationInfo().FormatVersionM(),
                            ApplicationInfo().GetOptimalDBVersion(session));
}

// Works out the state of the actions anew from the data module, the rights and the current page.
// It runs at the end of the constructor, at each change of page and after a reconnect, so a
// condition that changes at another moment shows at the next of these.
void TfrmMain::UpdateActions()
{
    acChangePassword->setEnabled(DM && DM->CanChangePassword());
    acHelp->setVisible(DM && !DM->HelpFile().isEmpty() && QFileInfo::exists(DM->HelpFile()));
    acAskSupport->setVisible(!SupportSite().isEmpty());
    // The last argument is the answer when the right is not set: these three references are open
    // unless refused.
    acReferences->setEnabled(TbvxPermissions::Allow(QStringLiteral("references"), avView, QString(), true));
    acPhoneCodes->setEnabled(TbvxPermissions::Allow(QStringLiteral("phone_codes"), avView, QString(), true));
    acTariffZones->setEnabled(TbvxPermissions::Allow(QStringLiteral("zones"), avView, QString(), true));
    // There is no current page after CloseAllPages, and both refresh actions are then disabled.
    acRefresh->setEnabled(CurrentPage() != nullptr);
    acRefreshAll->setEnabled(acRefresh->isEnabled());
}

void TfrmMain::ApplyPageRights()
{
    // The flow records need the right "netflow" (given unless refused); their summaries a view
    // right on stat_nf itself (refused unless given).
    const bool records = TbvxPermissions::Allow(QStringLiteral("netflow"), avView, QString(), true);
    const bool summaries = TbvxPermissions::Allow(QStringLiteral("stat_nf"), avView, QString(), false);
    // The flow records and the RADIUS sessions share one right, so they appear and disappear
    // together.
    for (QAction *a : {acNetFlowRecords, acRadSessions}) {
        a->setVisible(records);
        a->setEnabled(records);
    }
    acNetFlow->setVisible(summaries);
    acNetFlow->setEnabled(summaries);
    // Goes back to the calls page, so the user is not left on a page whose button has just been
    // hidden. After CloseAllPages this also creates the page anew.
    ShowPage(0);
    update();
}

QWidget *TfrmMain::CurrentPage() const { return pcMain ? pcMain->currentWidget() : nullptr; }

// Deletes the pages and clears their pointers, so that the Show methods build them again when next
// asked. The two pages that keep a state save it first, while they still exist.
void TfrmMain::CloseAllPages()
{
    if (FStats)
        FStats->SaveState();
    if (FNetFlow)
        FNetFlow->SaveState();
    for (QWidget *w : std::initializer_list<QWidget *>{FPages[0], FPages[1], FStats, FNetFlow, FNetFlowRecords, FRadSessions})
        if (w) {
            // removeWidget takes the page out of the stack but does not delete it. It may also
            // emit currentChanged, and UpdateActions then runs while some page pointers are
            // already stale; it is to look at pcMain alone, not at those pointers.
            pcMain->removeWidget(w);
            delete w;
        }
    FPages[0] = FPages[1] = nullptr;
    // FActive owns nothing; it pointed at one of the two pages just deleted.
    FActive = nullptr;
    FStats = nullptr;
    FNetFlow = nullptr;
    FNetFlowRecords = nullptr;
    FRadSessions = nullptr;
}

void TfrmMain::DataModuleReconnected()
{
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    // The pages hold data read for the former database or user, so they go when either has
    // changed. After a reconnect to the same database as the same user they stay open with their
    // contents.
    if (session && (session->ConnectResult() == crDataBaseChanged || session->ConnectResult() == crUserChanged))
        CloseAllPages();
}

void TfrmMain::Reconnect()
{
    if (!DM)
        return;
    DM->Reconnect(this);
    TBrovixConnection *session = DM->Connection();
    // Another database or user may bring other rights, so the page buttons are set again and the
    // calls page is opened. Closing the old pages is left to DataModuleReconnected, the callback
    // set on DM.
    if (session && (session->ConnectResult() == crDataBaseChanged || session->ConnectResult() == crUserChanged))
        ApplyPageRights();
    UpdateActions();
}

void TfrmMain::changeEvent(QEvent *AEvent)
{
    TswDataFormStatus::changeEvent(AEvent);
    // Runs after the base class has handled the event. TrayIcon is null on a desktop without a
    // tray.
    bvxwin::HideToTrayWhenMinimized(this, AEvent, TrayIcon, acMinimizeToTray);
}

// An index outside 0 and 1 gives null, and so does a page that has not been opened yet.
TframeCalls *TfrmMain::Page(int AIndex) const { return AIndex >= 0 && AIndex < 2 ? FPages[AIndex] : nullptr; }

void TfrmMain::SetDurationFormat(int AValue)
{
    // A stored value that matches no item changes nothing.
    for (QAction *a : tbxDurationOutputFormat->actions())
        if (a->isCheckable() && a->data().toInt() == AValue) {
            // setChecked does not emit triggered, so the menu handler that stores the setting and
            // calls this method is not entered again.
            a->setChecked(true);
            FDurationFormat = AValue;
            ApplyFormats();
        }
}

void TfrmMain::SetVolumeFormat(int AValue)
{
    // Works like SetDurationFormat. The menu has the values 3, 0 and 1, so a stored 2 matches no
    // item and the format in use stays.
    for (QAction *a : tbxVolumeOutputFormat->actions())
        if (a->isCheckable() && a->data().toInt() == AValue) {
            a->setChecked(true);
            FVolumeFormat = AValue;
            ApplyFormats();
        }
}

// Hands the current formats to the open calls, traffic and statistics pages; a page opened later
// gets them from its Show method. The mask keeps the index within the four texts of FDurFormat.
void TfrmMain::ApplyFormats()
{
    for (TframeCalls *p : FPages)
        if (p)
            p->SetOutputFormat(TDurationOutputFormat(FDurationFormat), TVolumeOutputFormat(FVolumeFormat),
                               FDurFormat[FDurationFormat & 3]);
    if (FStats)
        FStats->SetOutputFormat(TDurationOutputFormat(FDurationFormat), TVolumeOutputFormat(FVolumeFormat),
                                FDurFormat[FDurationFormat & 3]);
}

// A section below the window's own, holding one text per duration format under the keys "0" to
// "3".
QString TfrmMain::DurationFormatsSection() const { return SectionName() + QStringLiteral("\\dur_output_format"); }

void TfrmMain::LoadDurationFormats()
{
    // The texts are read before the format is chosen, because SetDurationFormat passes the text of
    // the chosen format on to the pages.
    for (int i = 0; i < 4; ++i)
        FDurFormat[i] = GlobalReadString(DurationFormatsSection(), QString::number(i),
                                         DefaultDurationText(TDurationOutputFormat(i)));
    SetDurationFormat(GlobalReadInteger(SectionName(), QStringLiteral("dur_output_format"), 1));
    // SetDurationFormat applies nothing when the stored value matches no item; this call still
    // brings the newly read texts to the open pages.
    ApplyFormats();
}

bool TfrmMain::ShowSetup()
{
    TfrmSetUp f(this);
    return f.exec() == QDialog::Accepted;
}

bool TfrmMain::ShowTimeFormats()
{
    TfrmTimeFormat f(DurationFormatsSection(), this);
    if (f.exec() != QDialog::Accepted)
        return false;
    // The dialog was given the section and not the texts, so after OK they are read again from
    // there and applied to the open pages.
    LoadDurationFormats();
    return true;
}

// Creates the page on first use and afterwards just brings it to the front, so its contents and
// marks survive a change of page. Index 0 is calls and 1 is traffic; any other gives null and
// changes nothing.
TframeCalls *TfrmMain::ShowPage(int AIndex)
{
    if (AIndex < 0 || AIndex > 1)
        return nullptr;
    if (!FPages[AIndex]) {
        // closeEvent tells the two pages apart by ServiceClass(), where "I" selects the jobs for
        // traffic.
        FPages[AIndex] = new TframeCalls(AIndex == 0 ? QStringLiteral("T") : QStringLiteral("I"), pcMain);
        pcMain->addWidget(FPages[AIndex]);
        // The formats are set before the data is loaded; ApplyFormats could not reach this page
        // while it did not exist.
        FPages[AIndex]->SetOutputFormat(TDurationOutputFormat(FDurationFormat), TVolumeOutputFormat(FVolumeFormat),
                                        FDurFormat[FDurationFormat & 3]);
        FPages[AIndex]->LoadData();
    }
    pcMain->setCurrentWidget(FPages[AIndex]);
    (AIndex == 0 ? acCalls : acTraffic)->setChecked(true);
    FActive = FPages[AIndex];
    return FActive;
}

// Follows ShowPage but leaves FActive alone, since that is for the calls and traffic pages. The
// state restored here is the one CloseAllPages and closeEvent save.
TframeStats *TfrmMain::ShowStatsPage()
{
    if (!FStats) {
        FStats = new TframeStats(pcMain);
        pcMain->addWidget(FStats);
        FStats->SetOutputFormat(TDurationOutputFormat(FDurationFormat), TVolumeOutputFormat(FVolumeFormat),
                                FDurFormat[FDurationFormat & 3]);
        FStats->LoadData();
        FStats->LoadState();
    }
    pcMain->setCurrentWidget(FStats);
    acStats->setChecked(true);
    return FStats;
}

// This page takes no output formats, so a format chosen in the menu does not reach it. Its state
// is restored and saved like that of the statistics page.
TframeStatNetFlow *TfrmMain::ShowNetFlowPage()
{
    if (!FNetFlow) {
        FNetFlow = new TframeStatNetFlow(pcMain);
        pcMain->addWidget(FNetFlow);
        FNetFlow->LoadData();
        FNetFlow->LoadState();
    }
    pcMain->setCurrentWidget(FNetFlow);
    acNetFlow->setChecked(true);
    return FNetFlow;
}

// This page and the RADIUS sessions keep no state between openings, so neither closeEvent nor
// CloseAllPages saves anything for them.
TframeNetFlowRecords *TfrmMain::ShowNetFlowRecordsPage()
{
    if (!FNetFlowRecords) {
        FNetFlowRecords = new TframeNetFlowRecords(pcMain);
        pcMain->addWidget(FNetFlowRecords);
        FNetFlowRecords->LoadData();
    }
    pcMain->setCurrentWidget(FNetFlowRecords);
    acNetFlowRecords->setChecked(true);
    return FNetFlowRecords;
}

TframeRADSessions *TfrmMain::ShowRadSessionsPage()
{
    if (!FRadSessions) {
        FRadSessions = new TframeRADSessions(pcMain);
        pcMain->addWidget(FRadSessions);
        FRadSessions->LoadData();
    }
    pcMain->setCurrentWidget(FRadSessions);
    acRadSessions->setChecked(true);
    return FRadSessions;
}

// Offers the jobs for marked records, then either refuses to close or saves the page states and
// lets the base class close the window.
void TfrmMain::closeEvent(QCloseEvent *AEvent)
{
    bool canClose = true;
    // Marked records wait for their jobs: the user may start them now. A job put in the queue is
    // watched in its monitor window, and the program stays open meanwhile.
    const auto offer = [&](TframeCalls *APage, const QString &AQuestion, const QString &AJob, TRebillObj AObj) {
        // Declining leaves the marks as they are and does not stop the close.
        if (MsgConfirm(this, AQuestion, MB_OKCANCEL) != IDOK)
            return;
        // The result decides both the marks and the close. 0 opens the monitor and keeps the
        // program open, a positive value clears the marks and lets the close go on, and a negative
        // one leaves the marks and does not hold the close up either.
        const int mode = TbvxDMHelper::StartJobDialog(this, AJob, QString(), false, 0, QString());
        if (mode == 0) {
            ShowAutoRebillStat(CurrentDBConnection(), 0, AObj, AJob, this);
            canClose = false;
        }
        // The job has taken the records over, so their marks are cleared; otherwise the next
        // attempt to close would offer the same records again.
        if (mode >= 0)
            AObj == TRebillObj::Unknowns ? APage->ClearUnknownMarks() : APage->ClearRebillMarks();
    };
    // Both pages are gone through even when a job has already stopped the close, so up to four
    // questions can follow each other. A page that was never opened has no marks and is skipped.
    for (TframeCalls *p : FPages) {
        if (!p)
            continue;
        const bool internet = p->ServiceClass() == u"I";
        if (p->MarkedUnknowns())
            offer(p, QStringLiteral("Запустить обработку неизвестных по отмеченным записям?"),
                  internet ? QStringLiteral("IUNKNOWN") : QStringLiteral("UNKNOWN"), TRebillObj::Unknowns);
        if (p->MarkedRebill())
            offer(p, QStringLiteral("Запустить повторную тарификацию по отмеченным записям?"),
                  internet ? QStringLiteral("IREBILL") : QStringLiteral("REBILL"), TRebillObj::Traffic);
    }
    // Leaves before the states are saved, since the pages stay in use; they are saved at the close
    // that goes through.
    if (!canClose) {
        AEvent->ignore();
        return;
    }
    if (FStats)
        FStats->SaveState();
    if (FNetFlow)
        FNetFlow->SaveState();
    TswDataFormStatus::closeEvent(AEvent);
}
