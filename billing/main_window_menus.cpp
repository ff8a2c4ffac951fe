// The session, view, references, resources and help items of bxBilling's main window.
#include "main_window.h"
#include "data_module.h"

#include "billing/data/correction_routines.h"
#include "billing/job_console.h"
#include "bills/bill_dialogs.h"
#include "reports/report_module.h"
#include "statistics/flow_pages.h"
#include "billing/unknowns.h"
#include "dbtools/events_frame.h"
#include "references/reference_browser.h"
#include "clientcard/ref_editors_choosers.h"
#include "resources/ignored_wires_form.h"
#include "resources/wire_card.h"
#include "resources/wire_search.h"
#include "resources/wires_list.h"
#include "shell/about.h"
#include "shell/container_viewer.h"

#include "base/global_config.h"
#include "base/wait_cursor.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "session/app_info.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/data_module.h"
#include "ui/status_bar.h"
#include "ui/tray_window.h"
#include "base/phisical_fields.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>
#include <QLocale>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QUrl>

namespace {

// The string is both the action's object name and the settings key that BuildViewMenu reads and
// SaveMenuState writes, so changing it makes a saved choice unreadable.
const QString kMinimizeToTray = QStringLiteral("acMinimizeToTray");
const QString kBugReportSite = QStringLiteral("bug_report_site");

// Callers turn the answer into an enabled flag while the menus are built; a click on the item does
// not ask again.
bool ViewAllowed(const QString &AObject) { return TbvxPermissions::Allow(AObject, avView, QString(), true); }

// Wraps a menu handler so that a std::exception ends in a message box instead of escaping into
// Qt's event loop, which does not support exceptions passing through it. Owner and work are
// captured by value because the returned lambda runs long after the building method has returned.
// It takes no arguments, so the checked flag of triggered is dropped.
template <typename F> auto Guarded(QWidget *AOwner, F AWork)
{
    return [AOwner, AWork] {
        try {
            AWork();
        } catch (const std::exception &e) {
            MsgError(AOwner, QString::fromLocal8Bit(e.what()));
        }
    };
}

} // namespace

// Must run before Reconnect can be called, since Reconnect ends by setting the state of
// acChangePassword.
void TfrmMain::BuildSessionMenu(QMenu *AMenu)
{
    acReconnect = AMenu->addAction(QStringLiteral("Переподключение..."));
    acReconnect->setObjectName(QStringLiteral("acReconnect"));
    connect(acReconnect, &QAction::triggered, this, Guarded(this, [this] { Reconnect(); }));
    acChangePassword = AMenu->addAction(QStringLiteral("&Смена пароля..."));
    acChangePassword->setObjectName(QStringLiteral("acChangePassword"));
    // Without a data module the item starts disabled. Reconnect asks CanChangePassword again,
    // because the answer may differ for the new connection.
    acChangePassword->setEnabled(DM && DM->CanChangePassword());
    connect(acChangePassword, &QAction::triggered, this, Guarded(this, [] {
                if (DM)
                    DM->ChangePassword();
            }));
    AMenu->addSeparator();
}

void TfrmMain::BuildViewMenu(QMenu *AMenu)
{
    acRefreshAll = AMenu->addAction(QStringLiteral("О&бновить справочники"));
    acRefreshAll->setObjectName(QStringLiteral("acRefreshAll"));
    acRefreshAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    connect(acRefreshAll, &QAction::triggered, this, Guarded(this, [this] {
                // Every container reads again when next used; then the page.
                if (DM && DM->Database())
                    DM->Database()->InvalidateContainers();
                // acRefresh is not created in this method; it has to exist by the time the item is
                // clicked.
                if (acRefresh->isEnabled())
                    RefreshCurrent();
            }));
    AMenu->addSeparator();
    // The look of the program: the styles Qt offers here, the current one checked.
    smiThemes = AMenu->addMenu(QStringLiteral("О&формление"));
    smiThemes->setObjectName(QStringLiteral("smiThemes"));
    // The list is rebuilt at each opening, so the check mark follows the style in force at that
    // moment. clear() also deletes the items of the previous opening, as the menu owns them.
    connect(smiThemes, &QMenu::aboutToShow, this, [this] {
        smiThemes->clear();
        const QString current = QApplication::style() ? QApplication::style()->name() : QString();
        for (const QString &key : QStyleFactory::keys()) {
            QAction *item = smiThemes->addAction(key);
            item->setCheckable(true);
            // Qt treats style names without regard to case, so "Fusion" and "fusion" have to count
            // as the same style here.
            item->setChecked(key.compare(current, Qt::CaseInsensitive) == 0);
            // The key is copied into the lambda, since the loop variable is gone when the item is
            // clicked.
            connect(item, &QAction::triggered, this, [key] { QApplication::setStyle(key); });
        }
    });
    acMinimizeToTray = AMenu->addAction(QStringLiteral("Сворачивать в системный лоток"));
    acMinimizeToTray->setObjectName(kMinimizeToTray);
    acMinimizeToTray->setCheckable(true);
    // The window's object name is the settings section, so it must be set before this method runs
    // and stay the same until SaveMenuState; otherwise the flag is read from one place and written
    // to another.
    acMinimizeToTray->setChecked(GlobalReadBoolean(objectName(), kMinimizeToTray, false));
    // On a desktop without a tray TrayIcon stays null, and changeEvent passes that null on.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
        // The activation reason is ignored: a single click, a double click and the other reasons
        // all restore the window.
        connect(TrayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason) { bvxwin::RestoreFromTray(this, TrayIcon); });
    }
}

void TfrmMain::BuildReferencesMenu(QMenu *AMenu)
{
    acReferences = AMenu->addAction(QStringLiteral("Справочники..."));
    acReferences->setObjectName(QStringLiteral("acReferences"));
    acReferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
    acReferences->setEnabled(ViewAllowed(QStringLiteral("references")));
    connect(acReferences, &QAction::triggered, this,
            Guarded(this, [this] { ShowReferences(this, [](TbuDataContainer *, bool &) {}); }));
    AMenu->addSeparator();
}

// Besides the menu items this sets the two hooks that CreateWires calls. It must run first,
// because calling an empty std::function throws std::bad_function_call. As public members the
// hooks can be replaced afterwards to run CreateWires without its dialogs.
void TfrmMain::BuildResourcesMenu(QMenu *AMenu)
{
    AskServiceGroup = [this](const TSrvGroupChoice &AChoice, qint64 &AId) {
        return SelectServiceGroup(this, CurrentDBConnection(), AChoice, AId);
    };
    ExecCard = [](QDialog *D) { return D->exec(); };
    acCreateWires = AMenu->addAction(QStringLiteral("&Создать ресурсы..."));
    acCreateWires->setObjectName(QStringLiteral("acCreateWires"));
    acCreateWires->setEnabled(ViewAllowed(QStringLiteral("client_wires")));
    connect(acCreateWires, &QAction::triggered, this, Guarded(this, [this] { CreateWires(); }));
    acAllWires = AMenu->addAction(QStringLiteral("&Все ресурсы..."));
    acAllWires->setObjectName(QStringLiteral("acAllWires"));
    acAllWires->setEnabled(ViewAllowed(QStringLiteral("all_wires")));
    connect(acAllWires, &QAction::triggered, this, Guarded(this, [this] {
                // One window, not modal; an open one comes to the front.
                if (FAllWires) {
                    // Raising and activating do not bring back a minimized window. The test keeps
                    // a maximized one from shrinking, which an unconditional showNormal() would
                    // cause.
                    if (FAllWires->isMinimized())
                        FAllWires->showNormal();
                    FAllWires->raise();
                    FAllWires->activateWindow();
                    return;
                }
                auto *w = new TfrmViewClientWires(this);
                // Closing destroys the window, and the QPointer FAllWires then becomes null by
                // itself, so the next click builds a new window instead of using a dangling
                // pointer.
                w->setAttribute(Qt::WA_DeleteOnClose);
                w->Setup(CurrentDBConnection());
                w->Wires()->SetCWOptions(cwoCanCreate | cwoCanEdit | cwoCanDelete | cwoCanChangeCustomParams);
                // Stored only after the setup has succeeded: if Setup throws, FAllWires stays null
                // and the next click tries again with a new window.
                FAllWires = w;
                w->show();
            }));
    acIgnoredWires = AMenu->addAction(QStringLiteral("Игнорируемые ресурсы..."));
    acIgnoredWires->setObjectName(QStringLiteral("acIgnoredWires"));
    acIgnoredWires->setEnabled(ViewAllowed(QStringLiteral("ignored_wires")));
    connect(acIgnoredWires, &QAction::triggered, this,
            Guarded(this, [this] { ShowIgnoredWires(this, CurrentDBConnection()); }));
    AMenu->addSeparator();
}

// Sets ShowBillLog, which both correction methods call after a successful run, so this has to come
// before either of them.
void TfrmMain::BuildCorrectionsMenu(QMenu *AMenu)
{
    ShowBillLog = [this](const QList<TBillEdit::TLogRow> &ALog) { ShowCreationProtocol(this, ALog, false); };
    smiPeriodicCorrection = AMenu->addMenu(QStringLiteral("Запустить коррекцию абон.платы"));
    smiPeriodicCorrection->setObjectName(QStringLiteral("smiPeriodicCorrection"));
    smiPeriodicCorrection->menuAction()->setToolTip(QStringLiteral("Запустить коррекцию абонентской платы"));
    connect(smiPeriodicCorrection, &QMenu::aboutToShow, this, &TfrmMain::FillPeriodicCorrectionMenu);
    acDoBillCorrection = AMenu->addAction(QStringLiteral("Запустить коррекцию счетов..."));
    acDoBillCorrection->setObjectName(QStringLiteral("acDoBillCorrection"));
    // Guarded is not used here, because DoBillCorrection catches the errors of the run itself and
    // reports them; its result is of no use to the menu.
    connect(acDoBillCorrection, &QAction::triggered, this, [this] { DoBillCorrection(); });
    AMenu->addSeparator();
}

void TfrmMain::FillPeriodicCorrectionMenu()
{
    // Filled anew each time: the start of the billing period may have moved meanwhile.
    smiPeriodicCorrection->clear();
    // Reset comes before GetValue so that the start date is not answered from parameters read
    // earlier.
    TbvxGlobalParams::Reset();
    for (const TCorrectionMonth &m :
         PeriodicCorrectionMonths(ParseBeginBillDate(TbvxGlobalParams::GetValue(QStringLiteral("begin_bill_date"))))) {
        if (m.SeparatorBefore)
            smiPeriodicCorrection->addSeparator();
        QAction *item = smiPeriodicCorrection->addAction(m.Name);
        item->setData(m.First);
        // The month is copied into the lambda: m refers to a list element that no longer exists
        // when the item is clicked.
        connect(item, &QAction::triggered, this, [this, month = m.First] { DoPeriodicCorrection(month); });
    }
}

// Returns true only when the run finished and its log was shown; a declined question or a failed
// run gives false. The question comes before any work starts.
bool TfrmMain::DoBillCorrection()
{
    if (MsgConfirm(this, QStringLiteral("Вы АБСОЛЮТНО уверены?"), MB_OKCANCEL) != IDOK)
        return false;
    // Declared outside the try block because it is shown after it. The wait cursor guard lives
    // only inside the block, so the normal cursor is back before either the log or the error
    // message opens, also when the run throws.
    QList<TBillEdit::TLogRow> log;
    try {
        TWaitCursorGuard wait;
        log = RunBillCorrection(CurrentDBConnection());
    } catch (const std::exception &e) {
        MsgError(this, QString::fromLocal8Bit(e.what()));
        return false;
    }
    ShowBillLog(log);
    return true;
}

// Follows the same steps as DoBillCorrection, but for one month. AMonth is the first day of the
// month, as FillPeriodicCorrectionMenu passes it: for 1 March, month() is 3 and the question shows
// the name for 3, while the run receives the whole date.
bool TfrmMain::DoPeriodicCorrection(const QDate &AMonth)
{
    if (MsgConfirm(this,
                   QStringLiteral("Будет пересчитана абонентская плата за %1. Продолжить?")
                       .arg(CorrectionMonthName(AMonth.month())),
                   MB_OKCANCEL)
        != IDOK)
        return false;
    QList<TBillEdit::TLogRow> log;
    try {
        TWaitCursorGuard wait;
        log = RunPeriodicCorrection(CurrentDBConnection(), AMonth);
    } catch (const std::exception &e) {
        MsgError(this, QString::fromLocal8Bit(e.what()));
        return false;
    }
    ShowBillLog(log);
    return true;
}

void TfrmMain::BuildReportsMenu()
{
    // The report module fills it with the program's reports while the window lives.
    smiReports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    smiReports->setObjectName(QStringLiteral("smiReports"));
    if (TDR *dr = TDR::Instance())
        dr->SetReportsMainMenu(smiReports);
    // Without a report module nothing would fill the menu, so its title is hidden in the menu bar.
    smiReports->menuAction()->setVisible(TDR::Instance() != nullptr);
}

void TfrmMain::BuildHelpMenu(QMenu *AMenu)
{
    acSupport = AMenu->addAction(QStringLiteral("Задать вопрос службе ТП..."));
    acSupport->setObjectName(QStringLiteral("acSupport"));
    // Without a configured site the item is hidden. The setting is read again at the click, which
    // does nothing if the value has become empty meanwhile.
    acSupport->setVisible(!GlobalReadString(QStringLiteral("server"), kBugReportSite, QString()).isEmpty());
    connect(acSupport, &QAction::triggered, this, [] {
        const QString site = GlobalReadString(QStringLiteral("server"), kBugReportSite, QString());
        if (site.isEmpty())
            return;
        QDesktopServices::openUrl(QUrl(ProblemReportURL(site, QStringLiteral("bxBilling"),
                                                        ApplicationInfo().FormatVersionM(),
                                                        ApplicationInfo().GetOptimalDBVersion(DM ? DM->Connection() : nullptr))));
    });
    AMenu->addSeparator();
    // Qt shows the text after the tab in the shortcut column but registers no key for it, so this
    // line alone does not make F1 work.
    acHelp = AMenu->addAction(QStringLiteral("&Справка по программе...\tF1"));
    acHelp->setObjectName(QStringLiteral("acHelp"));
    acHelp->setProperty("HelpContext", 1000);
    acHelp->setVisible(DM && !DM->HelpFile().isEmpty() && QFileInfo::exists(DM->HelpFile()));
    connect(acHelp, &QAction::triggered, this, [] {
        if (DM && !DM->HelpFile().isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(DM->HelpFile()));
    });
    acAbout = AMenu->addAction(QStringLiteral("&О программе"));
    acAbout->setObjectName(QStringLiteral("acAbout"));
    connect(acAbout, &QAction::triggered, this, [this] {
        // value(i) returns an empty string for a missing index. The order must match AboutLines:
        // user, server, database version, revisions.
        const QStringList lines = AboutLines();
        ShowAbout(this, lines.value(0), lines.value(1), lines.value(2), lines.value(3));
    });
    AMenu->addSeparator();
    acDatasets = AMenu->addAction(QStringLiteral("Datasets..."));
    // The object name differs from the member's name, so a lookup by name must use
    // "miShowDatabase".
    acDatasets->setObjectName(QStringLiteral("miShowDatabase"));
    acDatasets->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    // Qt does not fire the shortcut of an invisible action, so without debug mode Ctrl+F12 does
    // not open the window either.
    acDatasets->setVisible(DM && DM->DebugEnabled());
    connect(acDatasets, &QAction::triggered, this, Guarded(this, [this] { ShowViewDatabase(this); }));
}

// Works without a data module, a session or a database: the missing parts become empty strings and
// the list still has four lines. The database version is asked only of a connected session.
QStringList TfrmMain::AboutLines() const
{
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    TbuDBConnection *db = session ? session->DB() : nullptr;
    return {QStringLiteral("Пользователь: %1").arg(db ? db->User() : QString()),
            QStringLiteral("Сервер: %1").arg(db ? db->Database() : QString()),
            QStringLiteral("Версия БД: %1").arg(session && session->Connected() ? session->GetDBVersion() : QString()),
            QStringLiteral("Ревизии (App / DB): %1").arg(ApplicationInfo().GetOptimalDBVersion(session))};
}

void TfrmMain::Reconnect()
{
    if (!DM)
        return;
    DM->Reconnect(this);
    TBrovixConnection *session = DM->Connection();
    if (!session)
        return;
    // FShown has to be cleared before ShowPage, which reads a page only when it is first shown;
    // otherwise the current page would keep the rows of the previous database.
    if (session->ConnectResult() == crDataBaseChanged) {
        // Another database: every page is read again when shown, the current one now.
        FShown.clear();
        QAction *current = nbPages->currentWidget() == frameUnknowns      ? acUnknowns
                         : nbPages->currentWidget() == frameEvents        ? acEvents
                         : nbPages->currentWidget() == frameRADSessions   ? acRADSessions
                                                                          : acStart;
        ShowPage(current);
    }
    // A change of user alone keeps the pages as they were read, but the features are still applied
    // again.
    if (session->ConnectResult() == crDataBaseChanged || session->ConnectResult() == crUserChanged)
        ApplyFeatureSwitches();
    acChangePassword->setEnabled(DM->CanChangePassword());
}

// Qt can deliver change events while the window is still being built. TrayIcon and
// acMinimizeToTray are then still null from their initialisers.
void TfrmMain::changeEvent(QEvent *Event)
{
    bvxwin::HideToTrayWhenMinimized(this, Event, TrayIcon, acMinimizeToTray);
    TswDataFormStatus::changeEvent(Event);
}

// Writes the flag under the same section and key that BuildViewMenu reads. If the View menu was
// never built there is no action, and the stored value is left alone.
void TfrmMain::SaveMenuState()
{
    if (TGlobalConfig *cfg = GlobalConfig(); cfg && acMinimizeToTray)
        cfg->WriteBoolean(objectName(), kMinimizeToTray, acMinimizeToTray->isChecked());
}

void TfrmMain::StartWorkDatePanel()
{
    if (!tbxStatusBar)
        return;
    // Five panels: the running query, the server, the staff member, the work date, the rest.
    if (!tbxStatusBar->Panel(0)) {
        // The order of the rows gives the panel numbers: the fourth row, 200 wide and centred, is
        // Panel(3), which the work date code below uses. Inserting a row before it would move the
        // date and its click to another panel.
        const struct
        {
            int Width;
            Qt::Alignment Align;
            QColor Color;
        } panels[] = {{200, Qt::AlignLeft, QColor()},
                      {100, Qt::AlignHCenter, QColor(0x80, 0, 0)},
                      {300, Qt::AlignLeft, QColor(0, 0, 0x80)},
                      {200, Qt::AlignHCenter, QColor()},
                      {50, Qt::AlignLeft, QColor()}};
        for (const auto &p : panels) {
            TbvxStatusPanel *panel = tbxStatusBar->AddPanel(p.Width);
            panel->setAlignment(p.Align | Qt::AlignVCenter);
            // A default QColor() is invalid and means that the panel keeps the colour of its
            // palette.
            if (p.Color.isValid()) {
                QPalette pal = panel->palette();
                pal.setColor(QPalette::WindowText, p.Color);
                panel->setPalette(pal);
            }
        }
    }
    TbvxStatusPanel *panel = tbxStatusBar->Panel(3);
    if (!panel)
        return;
    panel->SetHint(QStringLiteral("Рабочая дата"));
    // Sends the panel's events through eventFilter, which turns a click into the question for a
    // date.
    panel->installEventFilter(this);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TfrmMain::UpdateWorkDate);
    // Ticks once a second so that the panel follows the work date. The direct call below fills it
    // at once instead of after the first second.
    timer->start(1000);
    UpdateWorkDate();
}

void TfrmMain::UpdateWorkDate()
{
    if (!tbxStatusBar || !DM)
        return;
    // A date the user set is red, with its time when it has one.
    ShowWorkDate(tbxStatusBar->Panel(3), DateTimeToQDateTime(DM->WorkDateTime()), DM->IsCustomWorkDate(),
                 palette().color(QPalette::WindowText));
}

// Handles just the release of a mouse button over the work date panel and consumes it by returning
// true. Other events go to the base class, so its own filtering keeps working. Errors are caught
// here because this is called from Qt's event delivery, not through Guarded.
bool TfrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonRelease && tbxStatusBar && Watched == tbxStatusBar->Panel(3) && DM) {
        try {
            if (DM->InputWorkDate())
                UpdateWorkDate();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
        return true;
    }
    return TswDataFormStatus::eventFilter(Watched, Event);
}

// Asks for a service group, then opens the resource card in insert mode with that group preset.
// Relies on the hooks set by BuildResourcesMenu.
void TfrmMain::CreateWires()
{
    // From the unrated records the groups of their class are offered, and the resources chosen
    // there become the names of the new ones.
    const bool fromUnknowns = nbPages->currentWidget() == frameUnknowns;
    const QString pageClass = fromUnknowns ? frameUnknowns->Filter().ServiceClass.trimmed() : QString();
    TSrvGroupChoice choice;
    // A page filter of " TEL " is trimmed and offers the groups of "TEL"; with a blank filter, or
    // from another page, "TI" is offered. The card gets pageClass itself, which stays empty in the
    // second case.
    choice.ServiceClasses = pageClass.isEmpty() ? QStringLiteral("TI") : pageClass;
    choice.SelectedId = FLastSrvGroupID;
    qint64 group = 0;
    // A cancelled choice or an id of zero or less leaves before FLastSrvGroupID changes, so the
    // group remembered from last time is still offered.
    if (!AskServiceGroup(choice, group) || group <= 0)
        return;
    FLastSrvGroupID = group;
    // The card lives on the stack until this method returns, so ExecCard must finish with it
    // before returning and must not keep the pointer.
    TfrmClientWire card(this);
    TClientWireRow preset;
    preset.ServiceGroupId = group;
    card._ServiceClass = pageClass;
    if (fromUnknowns)
        card._WireNames = frameUnknowns->GetSelectedWiresList();
    // Without a billing data module there is nothing to ask, and the check answers true.
    card.OnCheckClosedResources = [](QWidget *Owner) {
        return !BillingDM() || BillingDM()->CheckClosedResources(Owner, {TDM::rtWire});
    };
    card.SetupInsert(CurrentDBConnection(), preset);
    ExecCard(&card);
}
