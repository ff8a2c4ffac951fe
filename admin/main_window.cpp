/*
 * Runs the administrator's main window and the card of a staff group. The window keeps one
 * connection, FDB, and passes it to TAdminRoutines, the dialogs and the server pages. Staff,
 * memberships and application links are loaded together by RefreshStaff, and FillStaff then
 * filters them in memory by category, value and dismissal. Pages are opened through ShowPage,
 * which builds the server pages on first use and retries once after a lost connection. When the
 * session reconnects, those pages must be dropped before FDB is replaced. The group card writes
 * its changes while closing and stays open when saving fails.
 */
#include "main_window.h"
#include "clientcard/data/client_card_statements.h"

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
#include "shell/send_mail.h"
#include "ui/auto_edit.h"
#include "shell/container_viewer.h"
#include "shell/splash_form.h"
#include "references/reference_browser.h"
#include "zones/zone_schemes_dlg.h"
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

// The constructor reads the tray setting under this key and the destructor writes it back, both in
// the section given by SectionName(), so key and section must stay the same in both places.
const QString kMinimizeToTray = QStringLiteral("acMinimizeToTray");

} // namespace

// A zero Id stands for a new group: the title says so, and neither its applications nor its roles
// are queried, so every box starts unchecked.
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
    // The range has to be set before the value, because a QSpinBox clamps to its current range, 0
    // to 99 by default. With the two lines swapped, a level of 500 would be shown, and later
    // saved, as 99.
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
        // The caption is for display, for example "name — remark", or the bare name when there is
        // no remark. Save takes the id from Qt::UserRole, so the caption can change freely but the
        // stored id can't.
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
    // Kept as the state before editing: Save compares the checked roles with this list to decide
    // whether to send roles at all.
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
        // This container declares just the key field. It tells the parameter editor which entity
        // the parameters belong to; the group's own values are edited in the fields above and
        // saved by TAdminRoutines::SaveGroup.
        FEntity = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("personal_groups"),
                                                     QStringLiteral("personal_groups"));
        FEntity->CreateField(QStringLiteral("personal_group_id"), fkData, ftuInt64, TbuFieldOptions(ffuPrimaryKey),
                             QStringLiteral("personal_group_id"));
        tsEntityParams = new QWidget;
        tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
        PageControl->addTab(tsEntityParams, QStringLiteral("Доп. параметры"));
        FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FEntity.get());
        TEntityParamsEditor::Load(FEntityParams, AGroup.Id);
        // The history pages get the values the group had when the card was opened, not the text
        // being typed into the edit fields.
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
    // FEntity is a member, so it is destroyed after this body ends, and the child widgets go later
    // still, in the Qt base class. Deleting the editor explicitly is what puts it ahead of the
    // container. On a card without the parameter page the pointer is null and the delete does
    // nothing.
    delete FEntityParams;
    FEntityParams = nullptr;
}

// Collects the edits in a copy of FGroup, so a refused save leaves FGroup as it was. After a
// successful one FGroup takes just the Id, which is how a new group gets its own.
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
        // Parameters are checked before anything is written, so an invalid one stops the save
        // while the group is still untouched.
        TEntityParamsEditor::Check(FEntityParams);
        std::function<void(qint64)> params;
        // Parameters are stored under the group's id, which a new group doesn't have yet. Their
        // saving is therefore handed to SaveGroup as a callback that receives the id; without a
        // parameter editor the callback stays empty.
        if (FEntityParams)
            params = [this](qint64 AId) { FEntityParams->Save(AId, false); };
        FGroup.Id = TAdminRoutines::SaveGroup(FDB, g, &apps, rolesChanged ? &roles : nullptr, params);
    } catch (const Exception &e) {
        // An Exception is shown here and turned into false; other exception types leave Save and
        // end up in the GuardedCall of done().
        MsgError(this, e.Message());
        return false;
    }
    return true;
}

// OK arrives here through QDialog::accept, so this is the one place where the card can refuse to
// close. Cancel goes straight to the base class and writes nothing.
void TfrmPersonalGroup::done(int AResult)
{
    if (AResult == QDialog::Accepted) {
        // Starts as false so that an exception which cuts Save short counts as not saved, and the
        // card stays open with the user's input.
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
    // Must be known before the staff page is first filled: RefreshStaff uses it to see whether the
    // user is bound to a branch, and FillStaff to colour the user's own row.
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
    // Level 1 shows Database1 but still hides acSequences, level 2 shows both, and without a data
    // module the level counts as 0 and both are hidden.
    const int debug = DM ? DM->Debug() : 0;
    Database1->setVisible(debug > 0);
    acSequences->setVisible(debug > 1);
    ApplyRights();
    acmPersonal->trigger();
}

TfrmMain::~TfrmMain()
{
    // The handler captures this window, so it must not outlive it. The connection test mirrors the
    // one in the constructor: a window working on some other connection leaves the handler alone.
    if (DM && DM->OnReconnect && FDB == DM->DBConnection())
        DM->OnReconnect = nullptr;
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteBoolean(SectionName(), kMinimizeToTray, acMinimizeToTray->isChecked(), false);
}

// Gives an empty string when no report site is configured; ApplyRights hides acAskSupport by the
// same setting, so the two must keep reading the same key.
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

// Runs at construction and again from Reconnected, since another user or database can bring other
// rights. It touches just the actions, so a page that is already open is not closed here.
void TfrmMain::ApplyRights()
{
    // The view rights of the dictionaries, allowed by default; the server checks every write.
    const auto viewAllowed = [](const QString &AObj) {
        // A view right that can't be read counts as granted. The password, console and import
        // checks below take the opposite default and stay off when their check throws.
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
    // The help action needs a file that is configured and also present on disk at the moment the
    // rights are applied.
    acHelp->setVisible(DM && !DM->HelpFile().isEmpty() && QFileInfo::exists(DM->HelpFile()));
    acAskSupport->setVisible(!GlobalReadString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QString()).isEmpty());
}

// Afterwards the four pointers are null, which is the sign for the page getters to build a page
// anew on the current connection.
void TfrmMain::DropServerPages()
{
    for (QWidget *w : std::initializer_list<QWidget *>{FProcesses, FEventsPage, FSessions, FCommand})
        if (w) {
            // QStackedWidget::removeWidget takes the page out of the stack without deleting it,
            // hence the separate delete.
            Notebook1->removeWidget(w);
            delete w;
        }
    FProcesses = nullptr;
    FEventsPage = nullptr;
    FSessions = nullptr;
    FCommand = nullptr;
}

// Moves the window to the session's present connection. If the connection object is the same and
// neither user nor database changed, nothing is rebuilt. A new connection for the same user
// rebuilds the server pages but keeps the loaded staff; a changed user or database also discards
// the staff and looks up the user's own id again.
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
    // The open page is remembered by its checked action before the pages are deleted, so that it
    // can be shown again afterwards.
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
    // The new user may lack the right to the console, in which case the staff page takes its
    // place.
    if (current == acmCommand && !acmCommand->isEnabled())
        current = acmPersonal;
    if (current)
        ShowPage(current);
    // If the staff page was current, ShowPage has already reloaded it because FStaff was emptied
    // above. On another page nothing has, so the reload is done here.
    if (other && current != acmPersonal)
        RefreshStaff();
}

// Setup comes after the pointer is stored, so if it throws, FEventsPage refers to a page that
// isn't ready. ShowPage then drops the server pages, and the next call starts over. The process
// and session pages depend on the same clean-up when their first Refresh fails.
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
        // The process and session pages call each other through the window by id, so the target
        // page is built first if it doesn't exist yet.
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

// ShowPage either leaves FSessions set or throws, so the pointer can be used right after it.
// GoToProcess relies on the same rule for FProcesses.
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
        // The error is passed on when there is no session, when the connection is still alive,
        // since the fault then lies elsewhere, or when it is an EAbort. Beyond this test session
        // is set, and therefore DM is too.
        TBrovixConnection *session = DM ? DM->Connection() : nullptr;
        if (!session || session->Connected() || dynamic_cast<const EAbort *>(&e))
            throw;
        // The connection was lost: restored, the page is tried again on it.
        if (!session->CheckConnected())
            Abort();
        // Restoring the connection may already have run Reconnected through OnReconnect, and FDB
        // is then up to date. This call covers the case where it hasn't. The attempt that follows
        // is outside the try, so a second failure reaches the caller.
        if (FDB != DM->DBConnection())
            Reconnected();
        ShowPageOnce(AAction);
    }
}

void TfrmMain::ShowPageOnce(QAction *AAction)
{
    // Checked before the page is built, because Reconnected finds the page to restore by the
    // checked action, and it may run while a failed page is being recovered.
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
        // Staff is loaded once and then reused on each return to this page until RefreshStaff is
        // called or Reconnected empties the list. The applications page below is queried again
        // every time it is shown.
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
    // Taken before the lists are refilled, so the same person can be selected again at the end.
    const qint64 keep = PersonalId();
    FStaff = TAdminRoutines::Staff(FDB);
    // Both sets hold pairs with the person's id first, and FillStaff looks them up as {person,
    // value}. They are reloaded along with FStaff so that the filters match the rows.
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
    // Branches are a category only for a user bound to no branch: a bound one sees their own.
    bool bound = false;
    for (const TStaffRow &p : FStaff)
        if (p.Id == FSelfId)
            bound = p.CompanyInfoId != 0;
    // findData gives -1 when the entry is absent. Testing it lets repeated refreshes run without
    // inserting the category twice or removing it twice.
    const int branches = cmbCategory->findData(int(ctBranches));
    if (bound && branches >= 0) {
        // The choice moves to the first category before the branches entry is removed, so that the
        // entry being removed is not the selected one.
        if (FCategory == ctBranches)
            cmbCategory->setCurrentIndex(0);
        cmbCategory->removeItem(branches);
    } else if (!bound && branches < 0)
        cmbCategory->insertItem(1, QStringLiteral("Филиалы/реквизиты компании"), int(ctBranches));
    // The values must be filled first, because FillStaff filters by the value row selected there.
    FillCategoryValues();
    FillStaff();
    GoToPerson(keep);
}

// Rows carry an id in Qt::UserRole with two special values: 0 for all and -1 for "not specified".
// Applications have no -1 row, as FillStaff tests them just by a link to a given application.
void TfrmMain::FillCategoryValues()
{
    const int keep = lbCategoryValues->currentRow();
    // Signals are held back while the list is cleared and rebuilt, so no handler reacts to a
    // half-filled list. The caller has to refresh the staff itself, as RefreshStaff does.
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
    case ctBranches:
        rows = TAdminRoutines::Branches(FDB);
        break;
    }
    for (const TNamedRow &r : rows)
        add(r.Name, r.Id);
    // The selection is kept by position, not by id: row 4 stays row 4 if it still exists, and
    // otherwise the choice falls back to "all" at row 0.
    lbCategoryValues->setCurrentRow(keep >= 0 && keep < lbCategoryValues->count() ? keep : 0);
}

void TfrmMain::SetCategory(TCategory ACategory, qint64 AValue)
{
    // The category is chosen before the value, because the ids searched below belong to the rows
    // of one category. AValue may also be 0 or -1, the ids of the two special rows; if no row
    // matches, the current one stays.
    cmbCategory->setCurrentIndex(cmbCategory->findData(int(ACategory)));
    for (int i = 0; i < lbCategoryValues->count(); ++i)
        if (lbCategoryValues->item(i)->data(Qt::UserRole).toLongLong() == AValue)
            lbCategoryValues->setCurrentRow(i);
    FillStaff();
}

void TfrmMain::SetShowFired(bool AShow)
{
    // Stored before the action is changed, so code run by the action's signal already sees the new
    // value.
    FShowFired = AShow;
    if (acShowFired->isChecked() != AShow)
        acShowFired->setChecked(AShow);
    FillStaff();
}

// Rebuilds the visible list from FStaff without asking the database, so it is cheap to call after
// each change of filter, but it shows new data only after RefreshStaff.
void TfrmMain::FillStaff()
{
    const qint64 keep = PersonalId();
    QListWidgetItem *cv = lbCategoryValues->currentItem();
    const qint64 value = cv ? cv->data(Qt::UserRole).toLongLong() : 0;
    const QDate today = QDate::currentDate();
    // With the signals blocked, selection changes during the rebuild reach no handler. That is why
    // UpdateActions is called explicitly at the end.
    QSignalBlocker block(vstPersonal);
    vstPersonal->clear();
    for (const TStaffRow &p : FStaff) {
        bool accept = true;
        if (value != 0) {
            switch (FCategory) {
            case ctGroups:
                // A person belongs to a group either by the main group in their row or by an extra
                // membership. With value 12, someone whose GroupId is 5 is still listed if
                // FMemberships has the pair {person, 12}. The value -1 picks those with no main
                // group.
                accept = value < 0 ? p.GroupId == 0 : p.GroupId == value || FMemberships.contains({p.Id, value});
                break;
            case ctDepartments:
                // The "not specified" row has the value -1, while an unset department is stored as
                // 0, hence the translation. Posts and branches work the same way.
                accept = p.DepartmentId == (value < 0 ? 0 : value);
                break;
            case ctPosts:
                accept = p.StuffId == (value < 0 ? 0 : value);
                break;
            case ctApplications:
                accept = FAppLinks.contains({p.Id, value});
                break;
            case ctBranches:
                accept = p.CompanyInfoId == (value < 0 ? 0 : value);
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
        // Later tests override earlier ones: grey for dismissed, inactive or without a login, then
        // red for a birthday today, then blue for the user's own row. A dismissed person with a
        // birthday today is therefore red.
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

// Returns 0 when no row is selected, and the callers treat 0 as nobody.
qint64 TfrmMain::PersonalId() const
{
    QTreeWidgetItem *i = vstPersonal ? vstPersonal->currentItem() : nullptr;
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

// If the person isn't in the list, for instance filtered out, an existing selection is left alone;
// the first row is chosen when nothing is selected.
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
    // Users can't delete, lock or unlock themselves: those actions need a row other than their
    // own.
    const bool other = row && row->Id != FSelfId;
    acEdit->setEnabled(row);
    acView->setEnabled(row && DM && DM->Database() && DM->Database()->FindContainer(QStringLiteral("personal")));
    acDelete->setEnabled(other);
    acSendEmail->setEnabled(row && !row->Email.trimmed().isEmpty());
    const bool hasRole = other && (row->Access & uatApplications);
    // The status is searched for the word, not compared whole, so a status that has LOCKED among
    // other words also counts as locked. For a given row at most one of the two actions is
    // enabled.
    acLockAccount->setEnabled(hasRole && !row->AccountStatus.contains(QStringLiteral("LOCKED")));
    acUnlockAccount->setEnabled(hasRole && row->AccountStatus.contains(QStringLiteral("LOCKED")));
}

void TfrmMain::ViewPerson()
{
    const qint64 id = PersonalId();
    TbuDataContainer *staff = id && DM && DM->Database() ? DM->Database()->FindContainer(QStringLiteral("personal")) : nullptr;
    if (!staff)
        return;
    // Read afresh: the list may show a row the container has not loaded yet.
    staff->SQLCheckUp(true, true);
    TbuRecord r = nullptr;
    // The record is looked up by key after the refresh. If the person has been deleted meanwhile,
    // nothing is found and no window opens.
    if (staff->Locate(staff->FieldByName(QStringLiteral("personal_id")), QVariant(id), r) && r)
        ShowRecordReadOnly(this, staff, r);
}

void TfrmMain::SendEmail()
{
    const qint64 id = PersonalId();
    for (const TStaffRow &p : FStaff)
        if (p.Id == id && !p.Email.trimmed().isEmpty()) {
            TfrmMail dlg(this);
            dlg.SetConnection(FDB);
            dlg.SetAddress(p.Email.trimmed());
            dlg.ShowModal();
            return;
        }
}

// Returns the id of the saved person, or 0 if the card was cancelled. The selection follows
// ResultId rather than AId, so the person just saved is selected if the current filter shows them.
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
    // The user's own row is refused here as well, so the rule doesn't depend on the action being
    // disabled.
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

// Reloads both lists and restores the selections by row number, so after an insertion or deletion
// a different item may be selected.
void TfrmMain::RefreshApps()
{
    const int appRow = lbApps->currentItem() ? lbApps->indexOfTopLevelItem(lbApps->currentItem()) : 0;
    const int groupRow = lbGroups->currentRow();
    lbApps->clear();
    for (const TAppRow &a : TAdminRoutines::ApplicationList(FDB)) {
        // An invalid date and a zero version are shown as empty cells.
        auto *i = new QTreeWidgetItem(lbApps, {a.Name, a.Remark, a.LastDate.isValid() ? a.LastDate.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString(),
                                               a.LastVersion ? QString::number(a.LastVersion) : QString()});
        i->setData(0, Qt::UserRole, a.Id);
        i->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    lbGroups->clear();
    for (const TGroupRow &g : TAdminRoutines::Groups(FDB)) {
        auto *i = new QListWidgetItem(g.Name, lbGroups);
        i->setData(Qt::UserRole, g.Id);
    }
    // The row is clamped to the new list: if row 5 was selected and 3 rows remain, row 2 is
    // chosen. With an empty list the bounds would be 0 and -1, hence the count test.
    if (lbApps->topLevelItemCount() > 0)
        lbApps->setCurrentItem(lbApps->topLevelItem(qBound(0, appRow, lbApps->topLevelItemCount() - 1)));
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
        // The list items hold just id and name, so the full row, with the code and access level,
        // is read again from the database for the card.
        for (const TGroupRow &r : TAdminRoutines::Groups(FDB))
            if (r.Id == i->data(Qt::UserRole).toLongLong())
                g = r;
    }
    TfrmPersonalGroup card(FDB, g, this);
    if (card.exec() == QDialog::Accepted)
        RefreshApps();
}

// main() calls this before the data module starts, because that start-up creates the main window
// and the services installed here should be in place by then.
void RegisterAdminClasses()
{
    // The core's entity selector and change history read the client card's tables through it.
    InstallClientCardStatements();
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    // The branches' addresses are shown and edited through the session's address services.
    InstallSessionAddressServices();
    // The references' zone schemes are written through the zones module, as in bxClients.
    RegisterZoneSchemeReference();
}
