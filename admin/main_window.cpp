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
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kMinimizeToTray = QStringLiteral("acMinimizeToTray");

QIcon ThemeIcon(const char *AName, QStyle::StandardPixmap AFallback)
{
    return QIcon::fromTheme(QString::fromLatin1(AName), QApplication::style()->standardIcon(AFallback));
}

} // namespace

TfrmPersonalGroup::TfrmPersonalGroup(TbuDBConnection *ADB, const TGroupRow &AGroup, QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FGroup(AGroup)
{
    setObjectName(QStringLiteral("frmPersonalGroup"));
    setWindowTitle(AGroup.Id ? QStringLiteral("Группа сотрудников") : QStringLiteral("Группа сотрудников (новая)"));
    resize(700, 460);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    auto *main = new QWidget;
    auto *form = new QFormLayout(main);
    ed_name = new QLineEdit(AGroup.Name, main);
    ed_cft_code = new QLineEdit(AGroup.CftCode, main);
    ed_access_level = new QSpinBox(main);
    ed_access_level->setRange(0, 1000000);
    ed_access_level->setValue(AGroup.AccessLevel);
    form->addRow(QStringLiteral("&Наименование:"), ed_name);
    form->addRow(QStringLiteral("Код &CFT:"), ed_cft_code);
    form->addRow(QStringLiteral("&Уровень доступа:"), ed_access_level);
    PageControl->addTab(main, QStringLiteral("Группа"));

    tsApplications = new QWidget;
    tsApplications->setObjectName(QStringLiteral("tsApplications"));
    auto *al = new QVBoxLayout(tsApplications);
    lbApplications = new QListWidget(tsApplications);
    al->addWidget(lbApplications);
    const QList<qint64> mine = AGroup.Id ? TAdminRoutines::GroupApplications(ADB, AGroup.Id) : QList<qint64>();
    for (const TNamedRow &a : TAdminRoutines::Applications(ADB)) {
        auto *item = new QListWidgetItem(a.Remark.isEmpty() ? a.Name : QStringLiteral("%1 — %2").arg(a.Name, a.Remark),
                                         lbApplications);
        item->setData(Qt::UserRole, a.Id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(mine.contains(a.Id) ? Qt::Checked : Qt::Unchecked);
    }
    PageControl->addTab(tsApplications, QStringLiteral("Приложения"));

    // The database roles of the group: its members' logins hold them.
    tsRoles = new QWidget;
    tsRoles->setObjectName(QStringLiteral("tsRoles"));
    auto *rl = new QVBoxLayout(tsRoles);
    lbRoles = new QListWidget(tsRoles);
    lbRoles->setObjectName(QStringLiteral("lbRoles"));
    rl->addWidget(lbRoles);
    FRoles = AGroup.Id ? TAdminRoutines::GroupRoles(ADB, AGroup.Id) : QStringList();
    for (const auto &[name, note] : TAdminRoutines::OfferedRoles(ADB)) {
        auto *item = new QListWidgetItem(note.isEmpty() ? name : QStringLiteral("%1 — %2").arg(name, note), lbRoles);
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(FRoles.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    PageControl->addTab(tsRoles, QStringLiteral("Роли"));

    // The custom parameters and the history go through the data module's containers; a card
    // over a bare connection has neither.
    if (DM && DM->Database()) {
        FEntity = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("personal_groups"),
                                                     QStringLiteral("personal_groups"));
        FEntity->CreateField(QStringLiteral("personal_group_id"), fkData, ftuInt64, TbuFieldOptions(ffuPrimaryKey),
                             QStringLiteral("personal_group_id"));
        tsEntityParams = new QWidget;
        tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
        PageControl->addTab(tsEntityParams, QStringLiteral("Доп. параметры"));
        FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FEntity.get());
        TEntityParamsEditor::Load(FEntityParams, AGroup.Id);
        AddHistoryPages(FHistory, this, PageControl, QStringLiteral("personal_groups"),
                        {{u"personal_group_id"_qs, u"Код"_qs, ftuInt64, AGroup.Id},
                         {u"name"_qs, u"Наименование"_qs, ftuWideString, AGroup.Name},
                         {u"cft_code"_qs, u"Код CFT"_qs, ftuWideString, AGroup.CftCode},
                         {u"access_level"_qs, u"Уровень доступа"_qs, ftuInteger, AGroup.AccessLevel}},
                        FEntityParams);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The parameter editor goes before the entity container it was made for.
TfrmPersonalGroup::~TfrmPersonalGroup()
{
    delete FEntityParams;
    FEntityParams = nullptr;
}

bool TfrmPersonalGroup::Save()
{
    TGroupRow g = FGroup;
    g.Name = ed_name->text().trimmed();
    g.CftCode = ed_cft_code->text().trimmed();
    g.AccessLevel = ed_access_level->value();
    QList<qint64> apps;
    for (int i = 0; i < lbApplications->count(); ++i)
        if (lbApplications->item(i)->checkState() == Qt::Checked)
            apps << lbApplications->item(i)->data(Qt::UserRole).toLongLong();
    QStringList roles;
    for (int i = 0; i < lbRoles->count(); ++i)
        if (lbRoles->item(i)->checkState() == Qt::Checked)
            roles << lbRoles->item(i)->data(Qt::UserRole).toString();
    // Only an administrator gives roles: unchanged roles are not sent at all.
    const bool rolesChanged = roles != FRoles;
    try {
        TEntityParamsEditor::Check(FEntityParams);
        std::function<void(qint64)> params;
        if (FEntityParams)
            params = [this](qint64 AId) { FEntityParams->Save(AId, false); };
        FGroup.Id = TAdminRoutines::SaveGroup(FDB, g, &apps, rolesChanged ? &roles : nullptr, params);
    } catch (const Exception &e) {
        MsgError(this, e.Message());
        return false;
    }
    return true;
}

void TfrmPersonalGroup::done(int AResult)
{
    if (AResult == QDialog::Accepted) {
        bool saved = false;
        GuardedCall([&] { saved = Save(); });
        if (!saved)
            return;
    }
    QDialog::done(AResult);
}

TfrmMain::TfrmMain(QWidget *Parent) : TfrmMain(DM ? DM->DBConnection() : nullptr, Parent) {}

TfrmMain::TfrmMain(TbuDBConnection *ADB, QWidget *Parent) : TBaseForm(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Administrator - BROVIX"));
    SetCloseByEscape(false);
    resize(1000, 640);
    SetupUi();
    FSelfId = TAdminRoutines::CurrentPersonalId(FDB);
    // The tray only where the desktop has one; without it minimising stays a plain minimise.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(QApplication::windowIcon().isNull() ? MainIcon() : QApplication::windowIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        TrayIcon->setToolTip(windowTitle());
        connect(TrayIcon, &QSystemTrayIcon::activated, this,
                Guarded([this](QSystemTrayIcon::ActivationReason) { bvxwin::RestoreFromTray(this, TrayIcon); }));
    }
    acMinimizeToTray->setChecked(GlobalReadBoolean(SectionName(), kMinimizeToTray, false));
    // The window follows the session only when it works on the session's connection.
    if (DM && FDB && FDB == DM->DBConnection())
        DM->OnReconnect = [this](TbvxDataModule *) { Reconnected(); };
    const int debug = DM ? DM->Debug() : 0;
    Database1->setVisible(debug > 0);
    acSequences->setVisible(debug > 1);
    ApplyRights();
    acmPersonal->trigger();
}

TfrmMain::~TfrmMain()
{
    if (DM && DM->OnReconnect && FDB == DM->DBConnection())
        DM->OnReconnect = nullptr;
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteBoolean(SectionName(), kMinimizeToTray, acMinimizeToTray->isChecked(), false);
}

QString TfrmMain::SupportPageURL()
{
    const QString site = GlobalReadString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QString());
    if (site.isEmpty())
        return QString();
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    return ProblemReportURL(site, QStringLiteral("bxAdmin"), ApplicationInfo().FormatVersionM(),
                            ApplicationInfo().GetOptimalDBVersion(session));
}

void TfrmMain::changeEvent(QEvent *AEvent)
{
    TBaseForm::changeEvent(AEvent);
    bvxwin::HideToTrayWhenMinimized(this, AEvent, TrayIcon, acMinimizeToTray);
}

void TfrmMain::ApplyRights()
{
    // The view rights of the dictionaries, allowed by default; the server checks every write.
    const auto viewAllowed = [](const QString &AObj) {
        try {
            return TbvxPermissions::Allow(AObj, avView, QString(), true);
        } catch (const std::exception &) {
            return true;
        }
    };
    acReferences->setEnabled(viewAllowed(QStringLiteral("references")));
    acCompanyInfo->setEnabled(viewAllowed(QStringLiteral("company_info")));
    acGlobalParams->setEnabled(viewAllowed(QStringLiteral("global_params")));
    acCustomParams->setEnabled(viewAllowed(QStringLiteral("parameter_categories")));
    acGlobalParamFilters->setEnabled(viewAllowed(QStringLiteral("custom_param_tables")));
    try {
        acChangePassword->setEnabled(DM && DM->CanChangePassword());
    } catch (const std::exception &) {
        acChangePassword->setEnabled(false);
    }
    // The console only for who may run host commands (the schema owner or the right), and only
    // by its shortcut.
    bool commands = false;
    try {
        commands = FDB && TAdminRoutines::Allowed(FDB, QStringLiteral("$server_commands"), u'E');
    } catch (const std::exception &) {
        commands = false;
    }
    acmCommand->setEnabled(commands);
    bool import = false;
    try {
        import = TbvxFeatures::IsFeatureEnabled(QStringLiteral("IMPORT_TABLES"));
    } catch (const std::exception &) {
        import = false;
    }
    acImportTables->setVisible(import);
    acHelp->setVisible(DM && !DM->HelpFile().isEmpty() && QFileInfo::exists(DM->HelpFile()));
    acAskSupport->setVisible(!GlobalReadString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QString()).isEmpty());
}

void TfrmMain::DropServerPages()
{
    for (QWidget *w : std::initializer_list<QWidget *>{FProcesses, FEventsPage, FSessions, FCommand})
        if (w) {
            Notebook1->removeWidget(w);
            delete w;
        }
    FProcesses = nullptr;
    FEventsPage = nullptr;
    FSessions = nullptr;
    FCommand = nullptr;
}

void TfrmMain::Reconnected()
{
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    TbuDBConnection *db = DM ? DM->DBConnection() : nullptr;
    if (!session || !db)
        return;
    const TConnectResult result = session->ConnectResult();
    const bool other = result == crDataBaseChanged || result == crUserChanged;
    if (db == FDB && !other)
        return;
    QAction *current = nullptr;
    for (QAction *a : {acmPersonal, acmApps, acmSessions, acmEvents, acmProcesses, acmCommand})
        if (a->isChecked())
            current = a;
    // The server pages hold the connection they were made with, which the reconnect freed.
    DropServerPages();
    FDB = db;
    if (other) {
        FSelfId = TAdminRoutines::CurrentPersonalId(FDB);
        FStaff.clear();
    }
    ApplyRights();
    if (current == acmCommand && !acmCommand->isEnabled())
        current = acmPersonal;
    if (current)
        ShowPage(current);
    if (other && current != acmPersonal)
        RefreshStaff();
}

void TfrmMain::SetupUi()
{
    auto *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    acReconnect = file->addAction(QStringLiteral("&Переподключение..."));
    acReconnect->setObjectName(QStringLiteral("acReconnect"));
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
    connect(acRefreshAll, &QAction::triggered, this, Guarded([this](bool) {
                // The dictionaries are read again when next used; the page now.
                if (DM && DM->Database())
                    DM->Database()->InvalidateContainers();
                if (acRefresh->isEnabled())
                    acRefresh->trigger();
            }));
    view->addSeparator();
    mnThemes = view->addMenu(QStringLiteral("О&формление"));
    mnThemes->setObjectName(QStringLiteral("mnThemes"));
    connect(mnThemes, &QMenu::aboutToShow, this, Guarded([this] {
                mnThemes->clear();
                const QString current = QApplication::style() ? QApplication::style()->name() : QString();
                for (const QString &key : QStyleFactory::keys()) {
                    QAction *item = mnThemes->addAction(key);
                    item->setCheckable(true);
                    item->setChecked(key.compare(current, Qt::CaseInsensitive) == 0);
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
    connect(acReferences, &QAction::triggered, this,
            Guarded([this](bool) { ShowReferences(this, [](TbuDataContainer *, bool &) {}); }));
    acCompanyInfo = refs->addAction(QStringLiteral("&Филиал/реквизиты компании..."));
    acCompanyInfo->setObjectName(QStringLiteral("acCompanyInfo"));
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
    acGlobalParamSec = refs->addAction(QStringLiteral("&Безопасность дополнительных параметров..."));
    refs->addSeparator();
    acListTypes = refs->addAction(QStringLiteral("&Списочные типы..."));
    acImportTables = refs->addAction(QStringLiteral("&Импорт таблиц..."));
    refs->addSeparator();
    acLangObjValues = refs->addAction(TframeLangObjValues::Caption());
    acLangObjValues->setObjectName(QStringLiteral("acLangObjValues"));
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
    try {
        acSegmentUsageInfo->setEnabled(FDB && TframeSegmentUsage::IsEnabled(FDB));
    } catch (const std::exception &) {
        acSegmentUsageInfo->setEnabled(false);
    }

    auto *help = menuBar()->addMenu(QStringLiteral("&?"));
    acAskSupport = help->addAction(QStringLiteral("Задать вопрос службе ТП..."));
    acAskSupport->setObjectName(QStringLiteral("acAskSupport"));
    connect(acAskSupport, &QAction::triggered, this, Guarded([](bool) {
                const QString url = SupportPageURL();
                if (!url.isEmpty())
                    QDesktopServices::openUrl(QUrl(url));
            }));
    help->addSeparator();
    acHelp = help->addAction(QStringLiteral("&Справка по программе...\tF1"));
    acHelp->setObjectName(QStringLiteral("acHelp"));
    acHelp->setProperty("HelpContext", 1000);
    connect(acHelp, &QAction::triggered, this, Guarded([](bool) {
                if (DM && !DM->HelpFile().isEmpty())
                    QDesktopServices::openUrl(QUrl::fromLocalFile(DM->HelpFile()));
            }));
    miAbout = help->addAction(QStringLiteral("&О программе"));
    miAbout->setObjectName(QStringLiteral("miAbout"));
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
    acSequences->setObjectName(QStringLiteral("Sequences1"));
    Database1->setVisible(false);
    acSequences->setVisible(false);

    auto *pages = addToolBar(QStringLiteral("Страницы"));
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
    acmCommand->setShortcutContext(Qt::WindowShortcut);
    addAction(acmCommand);
    auto *group = new QActionGroup(this);
    for (QAction *a : {acmPersonal, acmApps, acmSessions, acmEvents, acmProcesses, acmCommand}) {
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, Guarded([this, a](bool) { ShowPage(a); }));
    }
    pages->addSeparator();
    pages->addAction(acRefresh);

    auto *central = new QWidget(this);
    auto *cl = new QVBoxLayout(central);
    cl->setContentsMargins(4, 4, 4, 4);
    TBXLabelItem1 = new QLabel(QStringLiteral("Персонал компании"), central);
    QFont bold = TBXLabelItem1->font();
    bold.setBold(true);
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
    acEdit = tools->addAction(ThemeIcon("document-edit", QStyle::SP_FileDialogDetailedView), QStringLiteral("Редактировать"));
    acDelete = tools->addAction(ThemeIcon("list-remove", QStyle::SP_TrashIcon), QStringLiteral("Удалить"));
    tools->addSeparator();
    acShowFired = tools->addAction(QStringLiteral("Показывать уволенных"));
    acShowFired->setCheckable(true);
    acShowFired->setToolTip(QStringLiteral("Показывать уволенных сотрудников"));
    tools->addSeparator();
    acLockAccount = tools->addAction(QStringLiteral("Lock Account"));
    acUnlockAccount = tools->addAction(QStringLiteral("Unlock Account"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    rl->addWidget(tools);
    vstPersonal = new QTreeWidget(right);
    vstPersonal->setObjectName(QStringLiteral("vstPersonal"));
    vstPersonal->setRootIsDecorated(false);
    vstPersonal->setUniformRowHeights(true);
    vstPersonal->setHeaderLabels({QStringLiteral("Сотрудник"), QStringLiteral("Группа"), QStringLiteral("Подразделение"),
                                  QStringLiteral("Должность"), QStringLiteral("Учётная запись"), QStringLiteral("Состояние"),
                                  QStringLiteral("E-mail")});
    vstPersonal->header()->resizeSection(0, 220);
    rl->addWidget(vstPersonal, 1);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 760});
    sl->addWidget(splitter);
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
    SetupAppActions(appTools);
    appsBox->addWidget(new QLabel(QStringLiteral("Приложения"), FAppsPage));
    appsBox->addWidget(appTools);
    lbApps = new QListWidget(FAppsPage);
    lbApps->setObjectName(QStringLiteral("lbApps"));
    appsBox->addWidget(lbApps, 1);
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

    statusBar()->showMessage(QString());

    connect(cmbCategory, &QComboBox::currentIndexChanged, this, Guarded([this](int) {
                FCategory = TCategory(cmbCategory->currentData().toInt());
                FillCategoryValues();
                FillStaff();
            }));
    connect(lbCategoryValues, &QListWidget::currentRowChanged, this, Guarded([this](int) { FillStaff(); }));
    connect(vstPersonal, &QTreeWidget::currentItemChanged, this, Guarded([this](QTreeWidgetItem *, QTreeWidgetItem *) {
                UpdateActions();
            }));
    connect(vstPersonal, &QTreeWidget::itemDoubleClicked, this,
            Guarded([this](QTreeWidgetItem *, int) { EditPerson(PersonalId()); }));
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
    connect(acNew, &QAction::triggered, this, Guarded([this](bool) { EditPerson(0); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](bool) { EditPerson(PersonalId()); }));
    connect(acDelete, &QAction::triggered, this, Guarded([this](bool) { DeletePerson(); }));
    connect(acShowFired, &QAction::toggled, this, Guarded([this](bool AOn) { SetShowFired(AOn); }));
    connect(acLockAccount, &QAction::triggered, this, Guarded([this](bool) {
                const qint64 id = PersonalId();
                TAdminRoutines::LockAccount(FDB, id, true);
                RefreshStaff();
                GoToPerson(id);
            }));
    connect(acUnlockAccount, &QAction::triggered, this, Guarded([this](bool) {
                const qint64 id = PersonalId();
                TAdminRoutines::LockAccount(FDB, id, false);
                RefreshStaff();
                GoToPerson(id);
            }));
    connect(acSecurity, &QAction::triggered, this, Guarded([this](bool) {
                if (QListWidgetItem *i = lbApps->currentItem())
                    ShowSecurity(i->data(Qt::UserRole).toLongLong());
            }));
    connect(lbApps, &QListWidget::itemDoubleClicked, this,
            Guarded([this](QListWidgetItem *i) { ShowSecurity(i->data(Qt::UserRole).toLongLong()); }));
    connect(acCustomParamSec, &QAction::triggered, this, Guarded([this](bool) { ShowSecurity(0); }));
    connect(acGlobalParamSec, &QAction::triggered, this, Guarded([this](bool) { ShowSecurity(0); }));
    connect(btnNewGroup, &QPushButton::clicked, this, Guarded([this](bool) { EditGroup(true); }));
    connect(btnEditGroup, &QPushButton::clicked, this, Guarded([this](bool) { EditGroup(false); }));
    connect(lbGroups, &QListWidget::itemDoubleClicked, this, Guarded([this](QListWidgetItem *) { EditGroup(false); }));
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
    connect(acExit, &QAction::triggered, this, &QWidget::close);
    connect(acSequences, &QAction::triggered, this, Guarded([this](bool) { ShowSequences(); }));
    connect(acImportTables, &QAction::triggered, this, Guarded([this](bool) { ShowImportTables(); }));
    connect(acListTypes, &QAction::triggered, this, Guarded([this](bool) { ShowListTypes(); }));
}

TframeEvents *TfrmMain::EventsPage()
{
    if (!FEventsPage) {
        FEventsPage = new TframeEvents(Notebook1);
        FEventsPage->setObjectName(QStringLiteral("frameEvents1"));
        Notebook1->addWidget(FEventsPage);
        FEventsPage->Setup(FDB);
    }
    return FEventsPage;
}

TframeProcesses *TfrmMain::ProcessesPage()
{
    if (!FProcesses) {
        FProcesses = new TframeProcesses(FDB, Notebook1);
        FProcesses->OnGoToSession = [this](qint64 AId) { GoToSession(AId); };
        Notebook1->addWidget(FProcesses);
        FProcesses->Refresh();
    }
    return FProcesses;
}

TframeAllSessions *TfrmMain::SessionsPage()
{
    if (!FSessions) {
        FSessions = new TframeAllSessions(FDB, Notebook1);
        FSessions->OnGoToProcess = [this](qint64 APid) { GoToProcess(APid); };
        Notebook1->addWidget(FSessions);
        FSessions->Refresh();
    }
    return FSessions;
}

TframeCommand *TfrmMain::CommandPage()
{
    if (!FCommand) {
        FCommand = new TframeCommand(FDB, Notebook1);
        Notebook1->addWidget(FCommand);
    }
    return FCommand;
}

bool TfrmMain::GoToSession(qint64 ASessionId)
{
    ShowPage(acmSessions);
    return FSessions->GoToSession(ASessionId);
}

bool TfrmMain::GoToProcess(qint64 APid)
{
    ShowPage(acmProcesses);
    return FProcesses->GoToProcess(APid);
}

void TfrmMain::ShowSequences()
{
    TfrmSequences dlg(FDB, SequencePairs(DM->Database()), this);
    dlg.exec();
}

void TfrmMain::ShowListTypes()
{
    TframeListTypeCodes dlg(FDB, this);
    dlg.exec();
}

void TfrmMain::ShowImportTables()
{
    TfrmImportTables dlg(FDB, ImportTables(DM->Database()), this);
    dlg.exec();
}

void TfrmMain::ShowPage(QAction *AAction)
{
    try {
        ShowPageOnce(AAction);
    } catch (const Exception &e) {
        // A page that failed is made afresh next time.
        DropServerPages();
        TBrovixConnection *session = DM ? DM->Connection() : nullptr;
        if (!session || session->Connected() || dynamic_cast<const EAbort *>(&e))
            throw;
        // The connection was lost: restored, the page is tried again on it.
        if (!session->CheckConnected())
            Abort();
        if (FDB != DM->DBConnection())
            Reconnected();
        ShowPageOnce(AAction);
    }
}

void TfrmMain::ShowPageOnce(QAction *AAction)
{
    AAction->setChecked(true);
    if (AAction == acmSessions) {
        Notebook1->setCurrentWidget(SessionsPage());
    } else if (AAction == acmEvents) {
        Notebook1->setCurrentWidget(EventsPage());
    } else if (AAction == acmProcesses) {
        Notebook1->setCurrentWidget(ProcessesPage());
    } else if (AAction == acmCommand) {
        Notebook1->setCurrentWidget(CommandPage());
    } else if (AAction == acmPersonal) {
        if (FStaff.isEmpty())
            RefreshStaff();
        Notebook1->setCurrentWidget(FStaffPage);
    } else {
        RefreshApps();
        Notebook1->setCurrentWidget(FAppsPage);
    }
    TBXLabelItem1->setText(AAction->toolTip());
}

void TfrmMain::RefreshStaff()
{
    const qint64 keep = PersonalId();
    FStaff = TAdminRoutines::Staff(FDB);
    FMemberships.clear();
    for (const auto &p : TAdminRoutines::GroupMemberships(FDB))
        FMemberships.insert(p);
    FAppLinks.clear();
    for (const auto &p : TAdminRoutines::ApplicationLinks(FDB))
        FAppLinks.insert(p);
    // the staff list's lock actions follow the server's right on staff
    const bool canLock = TAdminRoutines::Allowed(FDB, QStringLiteral("personal"), u'E');
    acLockAccount->setVisible(canLock);
    acUnlockAccount->setVisible(canLock);
    FillCategoryValues();
    FillStaff();
    GoToPerson(keep);
}

void TfrmMain::FillCategoryValues()
{
    const int keep = lbCategoryValues->currentRow();
    QSignalBlocker block(lbCategoryValues);
    lbCategoryValues->clear();
    auto add = [this](const QString &AText, qint64 AId) {
        auto *i = new QListWidgetItem(AText, lbCategoryValues);
        i->setData(Qt::UserRole, AId);
    };
    add(QStringLiteral("( все )"), 0);
    if (FCategory != ctApplications)
        add(QStringLiteral("< значение не указано >"), -1);
    QList<TNamedRow> rows;
    switch (FCategory) {
    case ctGroups:
        for (const TGroupRow &g : TAdminRoutines::Groups(FDB))
            rows << TNamedRow{g.Id, g.Name, QString()};
        break;
    case ctDepartments:
        rows = TAdminRoutines::Departments(FDB);
        break;
    case ctPosts:
        rows = TAdminRoutines::Posts(FDB);
        break;
    case ctApplications:
        rows = TAdminRoutines::Applications(FDB);
        break;
    }
    for (const TNamedRow &r : rows)
        add(r.Name, r.Id);
    lbCategoryValues->setCurrentRow(keep >= 0 && keep < lbCategoryValues->count() ? keep : 0);
}

void TfrmMain::SetCategory(TCategory ACategory, qint64 AValue)
{
    cmbCategory->setCurrentIndex(cmbCategory->findData(int(ACategory)));
    for (int i = 0; i < lbCategoryValues->count(); ++i)
        if (lbCategoryValues->item(i)->data(Qt::UserRole).toLongLong() == AValue)
            lbCategoryValues->setCurrentRow(i);
    FillStaff();
}

void TfrmMain::SetShowFired(bool AShow)
{
    FShowFired = AShow;
    if (acShowFired->isChecked() != AShow)
        acShowFired->setChecked(AShow);
    FillStaff();
}

void TfrmMain::FillStaff()
{
    const qint64 keep = PersonalId();
    QListWidgetItem *cv = lbCategoryValues->currentItem();
    const qint64 value = cv ? cv->data(Qt::UserRole).toLongLong() : 0;
    const QDate today = QDate::currentDate();
    QSignalBlocker block(vstPersonal);
    vstPersonal->clear();
    for (const TStaffRow &p : FStaff) {
        bool accept = true;
        if (value != 0) {
            switch (FCategory) {
            case ctGroups:
                accept = value < 0 ? p.GroupId == 0 : p.GroupId == value || FMemberships.contains({p.Id, value});
                break;
            case ctDepartments:
                accept = p.DepartmentId == (value < 0 ? 0 : value);
                break;
            case ctPosts:
                accept = p.StuffId == (value < 0 ? 0 : value);
                break;
            case ctApplications:
                accept = FAppLinks.contains({p.Id, value});
                break;
            }
        }
        if (accept && !FShowFired && p.Fired(today))
            accept = false;
        if (!accept)
            continue;
        auto *item = new QTreeWidgetItem(vstPersonal, {p.FullName(), p.GroupName, p.DepartmentName, p.StuffName, p.Login,
                                                       p.AccountStatus, p.Email});
        item->setData(0, Qt::UserRole, p.Id);
        QColor colour;
        if (p.Fired(today) || p.Login.isEmpty() || !p.Active)
            colour = QColor(0x80, 0x80, 0x80);
        if (p.Birthday.isValid() && p.Birthday.date().month() == today.month() && p.Birthday.date().day() == today.day())
            colour = QColor(0xFF, 0, 0);
        if (p.Id == FSelfId)
            colour = QColor(0, 0, 0xFF);
        if (colour.isValid())
            for (int c = 0; c < vstPersonal->columnCount(); ++c)
                item->setForeground(c, colour);
    }
    GoToPerson(keep);
    UpdateActions();
}

QList<qint64> TfrmMain::ShownStaff() const
{
    QList<qint64> out;
    for (int i = 0; i < vstPersonal->topLevelItemCount(); ++i)
        out << vstPersonal->topLevelItem(i)->data(0, Qt::UserRole).toLongLong();
    return out;
}

qint64 TfrmMain::PersonalId() const
{
    QTreeWidgetItem *i = vstPersonal ? vstPersonal->currentItem() : nullptr;
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

void TfrmMain::GoToPerson(qint64 AId)
{
    for (int i = 0; i < vstPersonal->topLevelItemCount(); ++i)
        if (vstPersonal->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            vstPersonal->setCurrentItem(vstPersonal->topLevelItem(i));
            return;
        }
    if (!vstPersonal->currentItem() && vstPersonal->topLevelItemCount())
        vstPersonal->setCurrentItem(vstPersonal->topLevelItem(0));
}

void TfrmMain::UpdateActions()
{
    const qint64 id = PersonalId();
    const TStaffRow *row = nullptr;
    for (const TStaffRow &p : FStaff)
        if (p.Id == id)
            row = &p;
    const bool other = row && row->Id != FSelfId;
    acEdit->setEnabled(row);
    acDelete->setEnabled(other);
    const bool hasRole = other && (row->Access & uatApplications);
    acLockAccount->setEnabled(hasRole && !row->AccountStatus.contains(QStringLiteral("LOCKED")));
    acUnlockAccount->setEnabled(hasRole && row->AccountStatus.contains(QStringLiteral("LOCKED")));
}

qint64 TfrmMain::EditPerson(qint64 AId)
{
    TfrmPersonal card(FDB, AId, this);
    if (card.exec() != QDialog::Accepted)
        return 0;
    RefreshStaff();
    GoToPerson(card.ResultId());
    return card.ResultId();
}

void TfrmMain::DeletePerson()
{
    const qint64 id = PersonalId();
    QTreeWidgetItem *item = vstPersonal->currentItem();
    if (!id || id == FSelfId || !item)
        return;
    if (!ConfirmDeleteFmt(QStringLiteral("Вы действительно хотите удалить %1?"),
                          {QStringLiteral("сотрудника '") + item->text(0) + QStringLiteral("' ")})
        || !ConfirmDeleteFmt(QStringLiteral("Вы АБСОЛЮТНО уверены?"), {}))
        return;
    // the login and the row go together, or neither
    TAdminRoutines::DeleteStaff(FDB, id);
    RefreshStaff();
}

void TfrmMain::RefreshApps()
{
    const int appRow = lbApps->currentRow(), groupRow = lbGroups->currentRow();
    lbApps->clear();
    for (const TNamedRow &a : TAdminRoutines::Applications(FDB)) {
        auto *i = new QListWidgetItem(a.Remark.isEmpty() ? a.Name : a.Name + QStringLiteral(" — ") + a.Remark, lbApps);
        i->setData(Qt::UserRole, a.Id);
    }
    lbGroups->clear();
    for (const TGroupRow &g : TAdminRoutines::Groups(FDB)) {
        auto *i = new QListWidgetItem(g.Name, lbGroups);
        i->setData(Qt::UserRole, g.Id);
    }
    lbApps->setCurrentRow(qMax(0, appRow));
    lbGroups->setCurrentRow(qMax(0, groupRow));
}

void TfrmMain::ShowSecurity(qint64 AApplicationId)
{
    TfrmAppSec dlg(FDB, AApplicationId, this);
    dlg.exec();
}

void TfrmMain::EditGroup(bool ANew)
{
    TGroupRow g;
    if (!ANew) {
        QListWidgetItem *i = lbGroups->currentItem();
        if (!i)
            return;
        for (const TGroupRow &r : TAdminRoutines::Groups(FDB))
            if (r.Id == i->data(Qt::UserRole).toLongLong())
                g = r;
    }
    TfrmPersonalGroup card(FDB, g, this);
    if (card.exec() == QDialog::Accepted)
        RefreshApps();
}

void RegisterAdminClasses()
{
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    // The branches' addresses are shown and edited through the session's address services.
    InstallSessionAddressServices();
}
