// The main window's menus, toolbars and pages as the window builds them.
#include "main_window.h"

#include "rights_frame.h"
#include "global_params.h"
#include "setup_dialog.h"
#include "dbtools/company_infos_frame.h"
#include "session/address_session.h"
#include "lang_strings_frame.h"
#include "list_types_frame.h"
#include "custom_params.h"
#include "custom_param_filter.h"
#include "import_tables_dialog.h"
#include "server_pages.h"
#include "staff_card.h"
#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "containers/container_database.h"

#include "dbtools/dba_locks.h"
#include "dbtools/events_frame.h"
#include "dbtools/segment_usage.h"

#include "session/features.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/program_launcher.h"
#include "shell/about.h"
#include "shell/container_viewer.h"
#include "shell/splash_form.h"
#include "references/reference_browser.h"
#include "base/global_config.h"
#include "ground/exceptions.h"
#include "ui/tray_window.h"
#include "session/app_info.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/form_layout.h"
#include "base/message_sink.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStyleFactory>
#include <QUrl>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include "ui/status_bar.h"
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Looks the icon up by its theme name and falls back to the style's standard pixmap when the
// desktop theme has no such icon. Platforms without an icon theme therefore still get a picture on
// each button made through here.
QIcon ThemeIcon(const char *AName, QStyle::StandardPixmap AFallback)
{
    return QIcon::fromTheme(QString::fromLatin1(AName), QApplication::style()->standardIcon(AFallback));
}

} // namespace

// Builds the whole window once, in a fixed order: menus, page toolbar, stacked pages, status bar,
// then most of the signal connections. The order matters. acRefresh is made in the View menu and
// reused on the toolbar, and the combo box and lists are filled with columns and entries before
// their signals are connected, so no handler queries the staff while half of the widgets are still
// null pointers. The handlers read FDB and the widgets through this when they run, not when they
// are connected.
void TfrmMain::SetupUi()
{
    auto *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    acReconnect = file->addAction(QStringLiteral("&Переподключение..."));
    acReconnect->setObjectName(QStringLiteral("acReconnect"));
    // Does nothing without the data module. Reconnected() has to come second, because it moves the
    // window to whatever connection the data module holds after the attempt. It runs whenever
    // Reconnect returns, so it must also cope with a connection that did not change; an exception
    // from Reconnect skips it.
    connect(acReconnect, &QAction::triggered, this, Guarded([this](bool) {
                if (!DM)
                    return;
                DM->Reconnect(this);
                Reconnected();
            }));
    acChangePassword = file->addAction(QStringLiteral("&Смена пароля..."));
    acChangePassword->setObjectName(QStringLiteral("acChangePassword"));
    file->addSeparator();
    // The suite's other programs, started from here.
    tbiRun = file->addMenu(QStringLiteral("&Запуск"));
    BuildProgramsMenu(tbiRun);
    file->addSeparator();
    acExit = file->addAction(QStringLiteral("&Выход"));
    acExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    auto *view = menuBar()->addMenu(QStringLiteral("&Вид"));
    acSetup = view->addAction(QStringLiteral("&Настройки..."));
    acSetup->setObjectName(QStringLiteral("acSetup"));
    acSetup->setToolTip(QStringLiteral("Настройки интерфейса и другие"));
    // The dialog lives on the stack and exec() blocks until it closes, so its settings are
    // complete before the test. Only an accepted dialog asks for a repaint of the window;
    // cancelling leaves the screen as it is.
    connect(acSetup, &QAction::triggered, this, Guarded([this](bool) {
                TfrmSetup dlg(this);
                if (dlg.exec() == QDialog::Accepted)
                    update();
            }));
    view->addSeparator();
    acRefresh = view->addAction(ThemeIcon("view-refresh", QStyle::SP_BrowserReload), QStringLiteral("&Обновить"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acRefresh->setToolTip(QStringLiteral("Обновить информацию"));
    acRefreshAll = view->addAction(QStringLiteral("О&бновить справочники"));
    acRefreshAll->setObjectName(QStringLiteral("acRefreshAll"));
    acRefreshAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    // Invalidation comes before the page refresh, so that a page reading through the containers
    // gets new data and not the cached rows.
    connect(acRefreshAll, &QAction::triggered, this, Guarded([this](bool) {
                // The dictionaries are read again when next used; the page now.
                if (DM && DM->Database())
                    DM->Database()->InvalidateContainers();
                // Goes through acRefresh so that the choice of what to reread for the current page
                // stays in one handler. On the command page that handler returns at once, and only
                // the containers are invalidated.
                if (acRefresh->isEnabled())
                    acRefresh->trigger();
            }));
    view->addSeparator();
    mnThemes = view->addMenu(QStringLiteral("О&формление"));
    mnThemes->setObjectName(QStringLiteral("mnThemes"));
    // The style list is rebuilt each time the menu opens, so the check mark follows the style in
    // force even if it was changed elsewhere. clear() also deletes the old items, which the menu
    // owns, and their connections go with them; without it each opening would add the list again.
    connect(mnThemes, &QMenu::aboutToShow, this, Guarded([this] {
                mnThemes->clear();
                const QString current = QApplication::style() ? QApplication::style()->name() : QString();
                for (const QString &key : QStyleFactory::keys()) {
                    QAction *item = mnThemes->addAction(key);
                    item->setCheckable(true);
                    // The comparison ignores case because a style's own name and its factory key
                    // may differ in it: the key "Fusion" has to match a style that calls itself
                    // "fusion".
                    item->setChecked(key.compare(current, Qt::CaseInsensitive) == 0);
                    // key is captured by value. It refers to an element of a temporary list that
                    // is gone when the loop ends, long before the user clicks an item.
                    connect(item, &QAction::triggered, this, Guarded([key](bool) { QApplication::setStyle(key); }));
                }
            }));
    acMinimizeToTray = view->addAction(QStringLiteral("&Сворачивать в системный лоток"));
    acMinimizeToTray->setObjectName(QStringLiteral("acMinimizeToTray"));
    acMinimizeToTray->setCheckable(true);
    auto *refs = menuBar()->addMenu(QStringLiteral("&Справочники"));
    acReferences = refs->addAction(QStringLiteral("&Справочники..."));
    acReferences->setObjectName(QStringLiteral("acReferences"));
    acReferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
    // The callback is empty: it touches neither the container nor the flag, so the flag keeps the
    // value the reference browser passes in and nothing is filtered or changed from here.
    connect(acReferences, &QAction::triggered, this,
            Guarded([this](bool) { ShowReferences(this, [](TbuDataContainer *, bool &) {}); }));
    acCompanyInfo = refs->addAction(QStringLiteral("&Филиал/реквизиты компании..."));
    acCompanyInfo->setObjectName(QStringLiteral("acCompanyInfo"));
    // FDB is read at the moment of the click, because the lambda captures this and not the
    // pointer. After a reconnect the same menu item works on the new connection without being
    // connected again; the other items that use FDB rely on this too.
    connect(acCompanyInfo, &QAction::triggered, this,
            Guarded([this](bool) { TframeCompanyInfos::ShowCompanyInfos(FDB, this); }));
    refs->addSeparator();
    acGlobalParams = refs->addAction(QStringLiteral("&Глобальные параметры системы..."));
    acGlobalParams->setObjectName(QStringLiteral("acGlobalParams"));
    connect(acGlobalParams, &QAction::triggered, this,
            Guarded([this](bool) { TfrmGlobalParams::ShowGlobalParams(this); }));
    acCustomParams = refs->addAction(QStringLiteral("Управление &дополнительными параметрами..."));
    acCustomParams->setObjectName(QStringLiteral("acCustomParams"));
    connect(acCustomParams, &QAction::triggered, this, Guarded([this](bool) {
                TfrmCustomParams dlg(FDB, this);
                dlg.exec();
            }));
    acGlobalParamFilters = refs->addAction(QStringLiteral("&Фильтры дополнительных параметров..."));
    acGlobalParamFilters->setObjectName(QStringLiteral("acGlobalParamFilters"));
    connect(acGlobalParamFilters, &QAction::triggered, this, Guarded([this](bool) {
                TframeEditCustomParamFilter dlg(FDB, this);
                dlg.exec();
            }));
    // Gets its handler near the end of this method, together with acCustomParamSec of the
    // applications page; both lead to the same ShowSecurity call.
    acGlobalParamSec = refs->addAction(QStringLiteral("&Безопасность дополнительных параметров..."));
    refs->addSeparator();
    acListTypes = refs->addAction(QStringLiteral("&Списочные типы..."));
    acImportTables = refs->addAction(QStringLiteral("&Импорт таблиц..."));
    refs->addSeparator();
    acLangObjValues = refs->addAction(TframeLangObjValues::Caption());
    acLangObjValues->setObjectName(QStringLiteral("acLangObjValues"));
    // Evaluated once, while the menu is built. A later change in what Enabled() returns does not
    // show or hide the item by itself.
    acLangObjValues->setVisible(TframeLangObjValues::Enabled());
    connect(acLangObjValues, &QAction::triggered, this,
            Guarded([this](bool) { TframeLangObjValues::Execute(FDB, this); }));
    auto *stats = menuBar()->addMenu(QStringLiteral("&Статистика"));
    acSegmentUsageInfo = stats->addAction(QStringLiteral("Использование памяти таблицами"));
    acSegmentUsageInfo->setObjectName(QStringLiteral("acSegmentUsageInfo"));
    acDBASessions = stats->addAction(QStringLiteral("Сессии на сервере"));
    acDBASessions->setObjectName(QStringLiteral("acDBASessions"));
    acDBALocks = stats->addAction(QStringLiteral("Блокировки на сервере"));
    acDBALocks->setObjectName(QStringLiteral("acDBALocks"));
    connect(acSegmentUsageInfo, &QAction::triggered, this,
            Guarded([this](bool) { TframeSegmentUsage::Show(this, FDB); }));
    connect(acDBASessions, &QAction::triggered, this, Guarded([this](bool) { ShowDBASessions(this, FDB); }));
    connect(acDBALocks, &QAction::triggered, this, Guarded([this](bool) { ShowDBALocks(this, FDB); }));
    // The check may need the server, and a failure there must not stop the window from being
    // built: an exception just leaves the item disabled. A null FDB gives the same result, since
    // the && stops before IsEnabled is called.
    try {
        acSegmentUsageInfo->setEnabled(FDB && TframeSegmentUsage::IsEnabled(FDB));
    } catch (const std::exception &) {
        acSegmentUsageInfo->setEnabled(false);
    }

    auto *help = menuBar()->addMenu(QStringLiteral("&?"));
    acAskSupport = help->addAction(QStringLiteral("Задать вопрос службе ТП..."));
    acAskSupport->setObjectName(QStringLiteral("acAskSupport"));
    // SupportPageURL is static, so the lambda needs no window. An empty address means no site is
    // set, and the click is then ignored instead of handing the desktop an empty URL.
    connect(acAskSupport, &QAction::triggered, this, Guarded([](bool) {
                const QString url = SupportPageURL();
                if (!url.isEmpty())
                    QDesktopServices::openUrl(QUrl(url));
            }));
    help->addSeparator();
    // The text after the tab is only drawn in the menu's shortcut column. It does not register F1
    // as a shortcut of this action, so the key itself has to be handled elsewhere.
    acHelp = help->addAction(QStringLiteral("&Справка по программе...\tF1"));
    acHelp->setObjectName(QStringLiteral("acHelp"));
    acHelp->setProperty("HelpContext", 1000);
    // Needs both the data module and a non-empty help file name. fromLocalFile turns the path into
    // a file URL; parsed as a plain URL, a drive letter such as "C:" would be taken for the
    // scheme.
    connect(acHelp, &QAction::triggered, this, Guarded([](bool) {
                if (DM && !DM->HelpFile().isEmpty())
                    QDesktopServices::openUrl(QUrl::fromLocalFile(DM->HelpFile()));
            }));
    miAbout = help->addAction(QStringLiteral("&О программе"));
    miAbout->setObjectName(QStringLiteral("miAbout"));
    // User and server come from the window's own FDB, while the database version comes from the
    // data module's connection. Each is tested separately, so a window built on a connection
    // without the data module can still show the first two. The version is asked only of a
    // connected session and is otherwise left blank.
    connect(miAbout, &QAction::triggered, this, Guarded([this](bool) {
                TBrovixConnection *session = DM ? DM->Connection() : nullptr;
                ShowAbout(this, QStringLiteral("Пользователь: %1").arg(FDB ? FDB->User() : QString()),
                          QStringLiteral("Сервер: %1").arg(FDB ? FDB->Database() : QString()),
                          QStringLiteral("Версия БД: %1")
                              .arg(session && session->Connected() ? session->GetDBVersion() : QString()),
                          QStringLiteral("Ревизии (App / DB): %1").arg(ApplicationInfo().GetOptimalDBVersion(session)));
            }));
    help->addSeparator();
    // The debug tools: the containers and records, and the sequence alignment.
    Database1 = help->addAction(QStringLiteral("Datasets..."));
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    connect(Database1, &QAction::triggered, this, Guarded([this](bool) { ShowViewDatabase(this); }));
    acSequences = help->addAction(QStringLiteral("Sequences..."));
    // The object name differs from the member name, so a lookup by object name must use
    // "Sequences1".
    acSequences->setObjectName(QStringLiteral("Sequences1"));
    // Both debug tools start hidden, and a hidden action cannot be chosen by the user. They have
    // to be shown explicitly once the debug level is known.
    Database1->setVisible(false);
    acSequences->setVisible(false);

    auto *pages = addToolBar(QStringLiteral("Страницы"));
    // QMainWindow identifies toolbars by object name when it saves and restores its layout, so the
    // name should stay stable between builds.
    pages->setObjectName(QStringLiteral("tbPages"));
    pages->setIconSize(QSize(32, 32));
    pages->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    acmPersonal = pages->addAction(ThemeIcon("system-users", QStyle::SP_DirHomeIcon), QStringLiteral("Персонал"));
    acmPersonal->setToolTip(QStringLiteral("Персонал компании"));
    acmApps = pages->addAction(ThemeIcon("preferences-system", QStyle::SP_ComputerIcon), QStringLiteral("Приложения"));
    acmApps->setToolTip(QStringLiteral("Приложения и параметры безопасности"));
    acmSessions = pages->addAction(ThemeIcon("network-server", QStyle::SP_DriveNetIcon), QStringLiteral("Сессии"));
    acmSessions->setToolTip(QStringLiteral("Сессии пользователей"));
    acmEvents = pages->addAction(ThemeIcon("dialog-information", QStyle::SP_MessageBoxInformation), QStringLiteral("События"));
    acmEvents->setObjectName(QStringLiteral("acmEvents"));
    acmEvents->setToolTip(QStringLiteral("События в системе"));
    acmProcesses = pages->addAction(ThemeIcon("utilities-system-monitor", QStyle::SP_ComputerIcon), QStringLiteral("Процессы"));
    acmProcesses->setToolTip(QStringLiteral("Процессы на сервере"));
    // The console is on no toolbar or menu: its shortcut reaches it.
    acmCommand = new QAction(ThemeIcon("utilities-terminal", QStyle::SP_CommandLink), QStringLiteral("Выполнение команд"), this);
    acmCommand->setObjectName(QStringLiteral("acmCommand"));
    acmCommand->setToolTip(QStringLiteral("Выполнение команд на сервере"));
    acmCommand->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
    // A window-wide shortcut works only while the action belongs to a widget of that window. As
    // the action sits on no menu or toolbar, the addAction call below is what makes the key
    // combination work.
    acmCommand->setShortcutContext(Qt::WindowShortcut);
    addAction(acmCommand);
    // An action group is exclusive by default, so checking one page action unchecks the others.
    // The command action is in it as well: opening the console by its shortcut releases the
    // toolbar button of the page shown before.
    auto *group = new QActionGroup(this);
    for (QAction *a : {acmPersonal, acmApps, acmSessions, acmEvents, acmProcesses, acmCommand}) {
        a->setCheckable(true);
        group->addAction(a);
        // a is captured by value, giving each handler its own page action. triggered comes from a
        // click, a shortcut or trigger(), but not from setChecked(); code that only checks an
        // action moves the highlight without changing the page.
        connect(a, &QAction::triggered, this, Guarded([this, a](bool) { ShowPage(a); }));
    }
    pages->addSeparator();
    // The same action object as in the View menu, so enabling or disabling it affects the menu
    // item, the toolbar button and F5 together.
    pages->addAction(acRefresh);

    auto *central = new QWidget(this);
    auto *cl = new QVBoxLayout(central);
    cl->setContentsMargins(4, 4, 4, 4);
    TBXLabelItem1 = new QLabel(QStringLiteral("Персонал компании"), central);
    QFont bold = TBXLabelItem1->font();
    bold.setBold(true);
    // Scales the default size instead of fixing one, so the heading keeps its proportion to the
    // user's font: 10 points become 12.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    TBXLabelItem1->setFont(bold);
    cl->addWidget(TBXLabelItem1);
    Notebook1 = new QStackedWidget(central);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    cl->addWidget(Notebook1, 1);
    setCentralWidget(central);

    // Staff page.
    FStaffPage = new QWidget(Notebook1);
    FStaffPage->setObjectName(QStringLiteral("frameDeparments1"));
    auto *sl = new QHBoxLayout(FStaffPage);
    sl->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(FStaffPage);
    splitter->setToolTip(QStringLiteral("Отобразить/скрыть фильтр по категориям"));
    auto *left = new QWidget(splitter);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    cmbCategory = new QComboBox(left);
    cmbCategory->setToolTip(QStringLiteral("Категории"));
    // Each entry carries its TCategory value as item data, and the handler reads that instead of
    // the index, so entries can be reordered or left out; ctBranches has no entry here. The first
    // entry becomes current while no handler is connected, so it must match the initial value of
    // FCategory, which is ctGroups.
    cmbCategory->addItem(QStringLiteral("Группы сотрудников"), int(ctGroups));
    cmbCategory->addItem(QStringLiteral("Подразделения"), int(ctDepartments));
    cmbCategory->addItem(QStringLiteral("Должности"), int(ctPosts));
    cmbCategory->addItem(QStringLiteral("Приложения"), int(ctApplications));
    ll->addWidget(cmbCategory);
    lbCategoryValues = new QListWidget(left);
    ll->addWidget(lbCategoryValues, 1);
    auto *right = new QWidget(splitter);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QToolBar(right);
    acNew = tools->addAction(ThemeIcon("list-add", QStyle::SP_FileIcon), QStringLiteral("Создать"));
    acView = tools->addAction(ThemeIcon("document-preview", QStyle::SP_FileDialogContentsView), QStringLiteral("Просмотр"));
    acEdit = tools->addAction(ThemeIcon("document-edit", QStyle::SP_FileDialogDetailedView), QStringLiteral("Редактировать"));
    acDelete = tools->addAction(ThemeIcon("list-remove", QStyle::SP_TrashIcon), QStringLiteral("Удалить"));
    tools->addSeparator();
    acShowFired = tools->addAction(QStringLiteral("Показывать уволенных"));
    acShowFired->setCheckable(true);
    acShowFired->setToolTip(QStringLiteral("Показывать уволенных сотрудников"));
    acSendEmail = tools->addAction(ThemeIcon("mail-send", QStyle::SP_DialogApplyButton), QStringLiteral("Отправить E-mail..."));
    acSendEmail->setToolTip(QStringLiteral("Отправить E-mail сотруднику"));
    tools->addSeparator();
    acLockAccount = tools->addAction(QStringLiteral("Lock Account"));
    acUnlockAccount = tools->addAction(QStringLiteral("Unlock Account"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    rl->addWidget(tools);
    vstPersonal = new QTreeWidget(right);
    vstPersonal->setObjectName(QStringLiteral("vstPersonal"));
    vstPersonal->setRootIsDecorated(false);
    // Lets the tree measure one row and use that height for all of them, which keeps long lists
    // quick. It holds only as long as every row really has the same height.
    vstPersonal->setUniformRowHeights(true);
    // Fixes the column numbers: 0 is the staff member, 4 the account and 6 the e-mail. Code that
    // fills or reads the rows has to use the same order.
    vstPersonal->setHeaderLabels({QStringLiteral("Сотрудник"), QStringLiteral("Группа"), QStringLiteral("Подразделение"),
                                  QStringLiteral("Должность"), QStringLiteral("Учётная запись"), QStringLiteral("Состояние"),
                                  QStringLiteral("E-mail")});
    vstPersonal->header()->resizeSection(0, 220);
    rl->addWidget(vstPersonal, 1);
    // The order of these two calls makes the filter index 0 and the staff list index 1, which the
    // stretch factor and the sizes below depend on.
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Only the staff list has a stretch factor, so it takes the extra width when the window grows
    // and the filter keeps its own. The sizes are starting proportions; the splitter adjusts them
    // to the width it really gets.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 760});
    sl->addWidget(splitter);
    // The first page added to a stacked widget becomes its current page, so the staff page is in
    // front until another one is selected.
    Notebook1->addWidget(FStaffPage);

    // Applications page.
    FAppsPage = new QWidget(Notebook1);
    FAppsPage->setObjectName(QStringLiteral("frameApps1"));
    auto *al = new QHBoxLayout(FAppsPage);
    auto *appsBox = new QVBoxLayout;
    auto *appTools = new QToolBar(FAppsPage);
    appTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acSecurity = appTools->addAction(QStringLiteral("Безопасность"));
    acSecurity->setToolTip(QStringLiteral("Правила безопасности"));
    acCustomParamSec = appTools->addAction(QStringLiteral("Безопасность доп. параметров"));
    // lbApps is still null at this point, as the tree is made a few lines below. SetupAppActions
    // may therefore use it only inside handlers that run later, not directly. The place of the
    // call also puts its actions after the two security actions on the toolbar.
    SetupAppActions(appTools);
    appsBox->addWidget(new QLabel(QStringLiteral("Приложения"), FAppsPage));
    appsBox->addWidget(appTools);
    lbApps = new QTreeWidget(FAppsPage);
    lbApps->setObjectName(QStringLiteral("lbApps"));
    lbApps->setRootIsDecorated(false);
    lbApps->setUniformRowHeights(true);
    lbApps->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Примечание"), QStringLiteral("Дата версии"),
                             QStringLiteral("Ревизия")});
    lbApps->header()->resizeSection(0, 150);
    lbApps->header()->resizeSection(1, 160);
    lbApps->header()->resizeSection(2, 125);
    appsBox->addWidget(lbApps, 1);
    // The stretch factors 3 and 2 share the width between applications and groups: of 1000 free
    // pixels about 600 go to the applications and 400 to the groups.
    al->addLayout(appsBox, 3);
    auto *groupsBox = new QVBoxLayout;
    groupsBox->addWidget(new QLabel(QStringLiteral("Группы сотрудников"), FAppsPage));
    auto *groupTools = new QHBoxLayout;
    auto *btnNewGroup = new QPushButton(QStringLiteral("Создать"), FAppsPage);
    auto *btnEditGroup = new QPushButton(QStringLiteral("Редактировать"), FAppsPage);
    auto *btnDeleteGroup = new QPushButton(QStringLiteral("Удалить"), FAppsPage);
    for (QPushButton *b : {btnNewGroup, btnEditGroup, btnDeleteGroup})
        groupTools->addWidget(b);
    groupTools->addStretch(1);
    groupsBox->addLayout(groupTools);
    lbGroups = new QListWidget(FAppsPage);
    lbGroups->setObjectName(QStringLiteral("lbGroups"));
    groupsBox->addWidget(lbGroups, 1);
    al->addLayout(groupsBox, 2);
    Notebook1->addWidget(FAppsPage);

    // The status bar the data module's status refresh fills: the query, the server, the staff member.
    auto *bar = new TbvxStatusBar(this);
    bar->setObjectName(QStringLiteral("tbxStatusBar"));
    // One row for each panel, and the row order is the panel order from left to right, so whoever
    // fills the bar by index depends on it. A default QColor is invalid and marks a panel that
    // keeps its inherited text colour; the second panel gets dark red and the third dark blue.
    const struct
    {
        int Width;
        Qt::Alignment Align;
        QColor Color;
    } panels[] = {{200, Qt::AlignLeft, QColor()},
                  {100, Qt::AlignHCenter, QColor(0x80, 0, 0)},
                  {100, Qt::AlignLeft, QColor(0, 0, 0x80)},
                  {50, Qt::AlignLeft, QColor()}};
    for (const auto &p : panels) {
        TbvxStatusPanel *panel = bar->AddPanel(p.Width);
        // The table gives only the horizontal alignment. Setting an alignment replaces the old one
        // entirely, so the vertical centring has to be added here.
        panel->setAlignment(p.Align | Qt::AlignVCenter);
        if (p.Color.isValid()) {
            // palette() gives read-only access, so a copy is changed and set back. Only the text
            // colour differs; the other roles stay as inherited.
            QPalette pal = panel->palette();
            pal.setColor(QPalette::WindowText, p.Color);
            panel->setPalette(pal);
        }
        panel->SetCaption(QString());
    }
    setStatusBar(bar);

    // FCategory is set first because the value list depends on it, and the staff list in turn
    // depends on the values. FillStaff is called explicitly: if refilling leaves the current row
    // number the same, no row signal would arrive to do it.
    connect(cmbCategory, &QComboBox::currentIndexChanged, this, Guarded([this](int) {
                FCategory = TCategory(cmbCategory->currentData().toInt());
                FillCategoryValues();
                FillStaff();
            }));
    // The row number is ignored. The signal also comes with -1 when the list loses its current
    // row, for example while it is being cleared, so FillStaff must look up the selection itself
    // and accept that there is none.
    connect(lbCategoryValues, &QListWidget::currentRowChanged, this, Guarded([this](int) { FillStaff(); }));
    connect(vstPersonal, &QTreeWidget::currentItemChanged, this, Guarded([this](QTreeWidgetItem *, QTreeWidgetItem *) {
                UpdateActions();
            }));
    connect(vstPersonal, &QTreeWidget::itemDoubleClicked, this,
            Guarded([this](QTreeWidgetItem *, int) { EditPerson(PersonalId()); }));
    // The server pages are made when first shown, so their pointers can be null and are tested
    // before use. The command page returns without doing anything, which keeps it from reaching
    // the final branch and rereading the applications.
    connect(acRefresh, &QAction::triggered, this, Guarded([this](bool) {
                if (FSessions && Notebook1->currentWidget() == FSessions)
                    FSessions->Refresh();
                else if (FProcesses && Notebook1->currentWidget() == FProcesses)
                    FProcesses->Refresh();
                else if (FCommand && Notebook1->currentWidget() == FCommand)
                    return;
                else if (Notebook1->currentWidget() == FStaffPage)
                    RefreshStaff();
                else
                    RefreshApps();
            }));
    // Id 0 asks EditPerson for a new card, while editing and a double click pass the current
    // person's id. The returned id is not used by these handlers.
    connect(acNew, &QAction::triggered, this, Guarded([this](bool) { EditPerson(0); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](bool) { EditPerson(PersonalId()); }));
    connect(acDelete, &QAction::triggered, this, Guarded([this](bool) { DeletePerson(); }));
    // Uses toggled, not triggered, so the filter also follows when code changes the check mark.
    // toggled is sent only on a real change, so setting the same state again does not reload the
    // list.
    connect(acShowFired, &QAction::toggled, this, Guarded([this](bool AOn) { SetShowFired(AOn); }));
    connect(acView, &QAction::triggered, this, Guarded([this](bool) { ViewPerson(); }));
    connect(acSendEmail, &QAction::triggered, this, Guarded([this](bool) { SendEmail(); }));
    connect(acLockAccount, &QAction::triggered, this, Guarded([this](bool) {
                // The id is taken before the refresh, since refilling the list can change which
                // person is current; GoToPerson then returns to the same one. If locking throws,
                // the refresh is skipped and the list stays as it was.
                const qint64 id = PersonalId();
                TAdminRoutines::LockAccount(FDB, id, true);
                RefreshStaff();
                GoToPerson(id);
            }));
    connect(acUnlockAccount, &QAction::triggered, this, Guarded([this](bool) {
                const qint64 id = PersonalId();
                // The last argument chooses the direction: false unlocks, true in the handler
                // above locks. Otherwise both handlers follow the same steps and should be kept
                // alike.
                TAdminRoutines::LockAccount(FDB, id, false);
                RefreshStaff();
                GoToPerson(id);
            }));
    // The application's id is stored in column 0 under Qt::UserRole, and whatever fills the tree
    // must put it there. Without a current row the click does nothing.
    connect(acSecurity, &QAction::triggered, this, Guarded([this](bool) {
                if (QTreeWidgetItem *i = lbApps->currentItem())
                    ShowSecurity(i->data(0, Qt::UserRole).toLongLong());
            }));
    connect(lbApps, &QTreeWidget::itemDoubleClicked, this,
            Guarded([this](QTreeWidgetItem *i, int) { ShowSecurity(i->data(0, Qt::UserRole).toLongLong()); }));
    // Passes 0 in place of an application id, as does the menu item connected next. ShowSecurity
    // has to keep 0 apart from the ids of real applications.
    connect(acCustomParamSec, &QAction::triggered, this, Guarded([this](bool) { ShowSecurity(0); }));
    connect(acGlobalParamSec, &QAction::triggered, this, Guarded([this](bool) { ShowSecurity(0); }));
    connect(btnNewGroup, &QPushButton::clicked, this, Guarded([this](bool) { EditGroup(true); }));
    connect(btnEditGroup, &QPushButton::clicked, this, Guarded([this](bool) { EditGroup(false); }));
    connect(lbGroups, &QListWidget::itemDoubleClicked, this, Guarded([this](QListWidgetItem *) { EditGroup(false); }));
    // Any answer except OK leaves the group alone, and the null test comes first because the
    // question quotes the item's text. The list is read again only after the deletion went
    // through; an exception from DeleteGroup leaves the page unchanged.
    connect(btnDeleteGroup, &QPushButton::clicked, this, Guarded([this](bool) {
                QListWidgetItem *i = lbGroups->currentItem();
                if (!i || MsgConfirm(this, QStringLiteral("Удалить группу \"") + i->text() + QStringLiteral("\"?"),
                                     MB_OKCANCEL) != IDOK)
                    return;
                TAdminRoutines::DeleteGroup(FDB, i->data(Qt::UserRole).toLongLong());
                RefreshApps();
            }));
    connect(acChangePassword, &QAction::triggered, this, Guarded([](bool) {
                if (DM)
                    DM->ChangePassword();
            }));
    // Leaves through close() instead of quitting the application directly, so the window's normal
    // close handling runs and can still refuse.
    connect(acExit, &QAction::triggered, this, &QWidget::close);
    connect(acSequences, &QAction::triggered, this, Guarded([this](bool) { ShowSequences(); }));
    connect(acImportTables, &QAction::triggered, this, Guarded([this](bool) { ShowImportTables(); }));
    connect(acListTypes, &QAction::triggered, this, Guarded([this](bool) { ShowListTypes(); }));
}
