/*
 * Runs the main window: the client list on the left picks a client, and the tabs on the right show
 * that client's information, older complaints, requests and notes. The list's callback goes to
 * UpdateClient, which keeps the id in FClientID and refreshes the open tab; the other tabs catch
 * up when they are opened. InitFrames makes the pages the user's rights allow and runs again after
 * a reconnect, while DoneFrames takes them down. The constructor hangs callbacks to this window on
 * other classes, and the destructor has to take them off again.
 */
#include "main_window.h"

#include "data/contact_data.h"
#include "setup_dialog.h"

#include "clientcard/client_list_frame.h"
#include "clientcard/notes_frame.h"
#include "clientcard/notes_timer.h"
#include "references/reference_browser.h"
#include "reports/report_module.h"
#include "requests/older_complaints_screens.h"
#include "requests/requests_screens.h"
#include "shell/about.h"
#include "shell/container_viewer.h"
#include "shell/theme_menu.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "base/message_sink.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"
#include "ui/tray_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The names under which the destructor stores the tray choice and the open tab and the constructor
// reads them back. Under a changed name the stored choice is not found and the default applies.
const QString kMinimizeToTray = QStringLiteral("acMinimizeToTray");
const QString kActiveTab = QStringLiteral("tcFrames");
// The frame classes of the older complaints: a client's, on its page, and all of them.
const QString kClientComplaintsClass = QStringLiteral("TframeClientComplaints");
const QString kAllComplaintsClass = QStringLiteral("TframeComplaints");

// The view right on a container of the metadata; a container the metadata lacks is no page.
bool ContainerAllowed(const QString &Name)
{
    // Without a database the container is null and the answer is no, so the page stays hidden.
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(Name) : nullptr;
    return c && TbvxPermissions::Allow(c, avView, QString(), true);
}

// The view right on the older complaints: the container's where the metadata has it, else the
// object's of that name; and the program must have the frame.
bool ComplaintsAllowed(const QString &FrameClass)
{
    if (!TbvxClassRegistry::IsRegistered(FrameClass))
        return false;
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(QStringLiteral("complaints")) : nullptr;
    return c ? TbvxPermissions::Allow(c, avView, QString(), true)
             : TbvxPermissions::Allow(QStringLiteral("complaints"), avView, QString(), true);
}

// The tab pictures by page, from the icon theme.
const char *TabIconName(int Page)
{
    // A page without a picture gets nullptr, which ApplyInterfaceSettings turns into an empty
    // icon.
    switch (Page) {
    case TfrmContactMain::pgInfo:
        return "x-office-contact";
    case TfrmContactMain::pgComplaints:
    case TfrmContactMain::pgCmplnts:
        return "mail-message";
    case TfrmContactMain::pgNotes:
        return "view-pim-notes";
    default:
        return nullptr;
    }
}

// Makes an empty tab page for a frame that comes later. The layout has to exist from the start,
// because InitFrames puts its frames into sheet->layout() without testing it.
QWidget *Sheet(QWidget *Parent, const char *Name)
{
    auto *sheet = new QWidget(Parent);
    sheet->setObjectName(QLatin1String(Name));
    auto *l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
    return sheet;
}

} // namespace

// Hands out a reference to one static function, so a caller can put another opener in its place
// for the rest of the run. LinkClicked tests it before the call, so an empty function means that
// mail links do nothing.
std::function<void(const QUrl &)> &TfrmContactMain::OpenUrl()
{
    static std::function<void(const QUrl &)> f = [](const QUrl &Url) { QDesktopServices::openUrl(Url); };
    return f;
}

// The order matters here. SetupUi makes the actions and tabs that the later steps use, the stored
// tab is chosen before the rights are applied, and InitFrames then makes the pages and moves off a
// tab the user may not see.
TfrmContactMain::TfrmContactMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Contact - BROVIX"));
    resize(900, 600);
    // The window of all requests leads to a request's client here.
    TframeCmplnts::GoToClientCmplnt() = [this](qint64 Client, qint64 Cmplnt) {
        raise();
        activateWindow();
        GoToClientCmplnt(Client, Cmplnt);
    };
    // So does the window of all older complaints.
    TframeClientComplaints::GoToClientComplaint() = [this](qint64 Client, qint64 Complaint) {
        raise();
        activateWindow();
        GoToClientComplaint(Client, Complaint);
    };
    SetCloseByEscape(false);
    SetupUi();
    // The reminders' poller, freed with the window.
    if (DM && DM->Connection())
        new TNotesTimer(this, DM->Connection());
    // Without a system tray no icon is made, which is why UpdateCaption tests TrayIcon before it
    // sets the hint.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(QApplication::windowIcon().isNull() ? MainIcon() : QApplication::windowIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        connect(TrayIcon, &QSystemTrayIcon::activated, this,
                Guarded([this](QSystemTrayIcon::ActivationReason) { TrayIconClick(); }));
    }
    acMinimizeToTray->setChecked(GlobalReadBoolean(SectionName(), kMinimizeToTray, false));
    // Another database drops the pages while the data module reconnects.
    if (DM)
        DM->OnReconnect = [this](TbvxDataModule *Sender) {
            // Runs inside DM->Reconnect, before AfterReconnect: the frames made for the old
            // database have to be gone by the time InitFrames makes new ones. Any other result
            // leaves them alone.
            if (Sender->Connection() && Sender->Connection()->ConnectResult() == crDataBaseChanged)
                DoneFrames();
        };
    // The stored page first: a page whose right is gone hands over to its neighbour below.
    const int stored = GlobalReadInteger(SectionName(), kActiveTab, pgInfo);
    // With six tabs a stored 0 to 5 is in range and a stored 9 is ignored, leaving the information
    // page open. The tab signal is already connected, so this can run RefreshActivePage before any
    // frame exists; the null tests there allow for it.
    if (stored >= 0 && stored < tcFrames->count() && tcFrames->isTabVisible(stored))
        tcFrames->setCurrentIndex(stored);
    InitFrames();
    UpdateCaption();
}

// The callbacks capture this window, so they are cleared before anything else is torn down; a call
// after that finds an empty function instead of a destroyed window. The actions and tabs are child
// widgets that Qt deletes after this body, so their state can still be read for the settings.
TfrmContactMain::~TfrmContactMain()
{
    TframeCmplnts::GoToClientCmplnt() = nullptr;
    TframeClientComplaints::GoToClientComplaint() = nullptr;
    if (DM)
        DM->OnReconnect = nullptr;
    if (TDR *dr = TDR::Instance()) {
        // The menu belongs to this window, so the report module has to let go of it before the
        // menu is deleted.
        dr->SetReportsMainMenu(nullptr);
        dr->OnAllow = nullptr;
    }
    if (TGlobalConfig *config = GlobalConfig()) {
        config->WriteBoolean(SectionName(), kMinimizeToTray, acMinimizeToTray->isChecked());
        // The index counts hidden tabs too, so a stored 5 means the notes whichever tabs the
        // rights have hidden.
        config->WriteInteger(SectionName(), kActiveTab, tcFrames->currentIndex());
    }
    try {
        DoneFrames();
    } catch (...) {
        // A destructor must not throw; the frames still go with their sheets.
    }
}

void TfrmContactMain::SetupUi()
{
    // Makes one action and sets the member through the reference. The action is added to the
    // window as well as to a menu further down, so its shortcut does not depend on the menu it
    // sits in.
    auto action = [this](QAction *&A, const char *Name, const QString &Caption) {
        A = new QAction(Caption, this);
        A->setObjectName(QLatin1String(Name));
        addAction(A);
    };
    action(acReconnect, "acReconnect", QStringLiteral("&Переподключение..."));
    action(acExit, "acExit", QStringLiteral("&Выход"));
    acExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    action(acSetup, "acSetup", QStringLiteral("Настройки..."));
    action(acClientList, "acClientList", QStringLiteral("Скрыть/показать список клиентов"));
    acClientList->setShortcut(QKeySequence(Qt::Key_F2));
    action(acRefresh, "acRefresh", QStringLiteral("&Обновить"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    action(acRefreshAll, "acRefreshAll", QStringLiteral("О&бновить справочники"));
    acRefreshAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    action(acPrintVersion, "acPrintVersion", QStringLiteral("Версия для печати"));
    acPrintVersion->setCheckable(true);
    action(acMinimizeToTray, "acMinimizeToTray", QStringLiteral("&Сворачивать в системный лоток"));
    acMinimizeToTray->setCheckable(true);
    action(acReferences, "acReferences", QStringLiteral("&Справочники..."));
    acReferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
    action(acAllComplaints, "acAllComplaints", QStringLiteral("Все контакты с клиентами"));
    action(acAllCmplnts, "acAllCmplnts", QStringLiteral("Все заявки"));
    action(acAllNotes, "acAllNotes", QStringLiteral("Все заметки"));
    action(acHelp, "acHelp", QStringLiteral("&Справка по программе..."));
    acHelp->setProperty("HelpContext", 1000);
    action(acAbout, "acAbout", QStringLiteral("&О программе"));
    action(acViewDataBase, "acViewDataBase", QStringLiteral("View Database..."));

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->addAction(acReconnect);
    file->addSeparator();
    QMenu *run = file->addMenu(QStringLiteral("Запуск"));
    run->setObjectName(QStringLiteral("tbiRun"));
    BuildProgramsMenu(run);
    file->addSeparator();
    file->addAction(acExit);
    QMenu *view = menuBar()->addMenu(QStringLiteral("&Вид"));
    view->addAction(acSetup);
    view->addAction(acClientList);
    view->addSeparator();
    view->addAction(acRefresh);
    view->addAction(acRefreshAll);
    view->addAction(acPrintVersion);
    view->addSeparator();
    smiThemes = view->addMenu(QStringLiteral("О&формление"));
    smiThemes->setObjectName(QStringLiteral("smiThemes"));
    BuildThemeMenu(smiThemes);
    view->addAction(acMinimizeToTray);
    QMenu *refs = menuBar()->addMenu(QStringLiteral("&Справочники"));
    refs->addAction(acReferences);
    refs->addAction(acAllComplaints);
    refs->addAction(acAllCmplnts);
    refs->addAction(acAllNotes);
    // The report module fills it with the program's reports while the window lives.
    smiReports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    smiReports->setObjectName(QStringLiteral("smiReports"));
    if (TDR *dr = TDR::Instance()) {
        // The right check is in place before the menu is handed over, so reports are not put into
        // it unchecked.
        dr->OnAllow = &TfrmContactMain::ReportAllowed;
        dr->SetReportsMainMenu(smiReports);
    }
    QMenu *help = menuBar()->addMenu(QStringLiteral("&?"));
    help->addAction(acHelp);
    help->addSeparator();
    help->addAction(acAbout);
    help->addSeparator();
    help->addAction(acViewDataBase);

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    auto *split = new QSplitter(Qt::Horizontal, central);
    auto *pnlClients = new QWidget(split);
    pnlClients->setObjectName(QStringLiteral("pnlClients"));
    auto *left = new QVBoxLayout(pnlClients);
    left->setContentsMargins(0, 0, 0, 0);
    // The suite's client search; this window runs its Init, Open and Done itself.
    frameClientList = new TframeClientList(pnlClients);
    frameClientList->setObjectName(QStringLiteral("frameClientList"));
    left->addWidget(frameClientList, 1);
    tcFrames = new QTabWidget(split);
    tcFrames->setObjectName(QStringLiteral("tcFrames"));
    // The order of these addTab calls gives the indexes that the page constants stand for: control
    // 0, information 1, older complaints 2, requests 3, appeals 4, notes 5. A tab added in between
    // or moved has to change the constants too.
    tcFrames->addTab(Sheet(tcFrames, "tsControl"), QStringLiteral("Управление"));
    htInfo = new QTextBrowser(tcFrames);
    htInfo->setObjectName(QStringLiteral("htInfo"));
    // Links are never followed by the viewer itself.
    htInfo->setOpenLinks(false);
    htInfo->setOpenExternalLinks(false);
    tcFrames->addTab(htInfo, QStringLiteral("Контактная информация"));
    tcFrames->addTab(Sheet(tcFrames, "tsComplaints"), QStringLiteral("Контакты с клиентом"));
    tcFrames->addTab(Sheet(tcFrames, "tsCmplnts"), QStringLiteral("Заявки"));
    tcFrames->addTab(Sheet(tcFrames, "tsAppeals"), QStringLiteral("Обращения"));
    tcFrames->addTab(Sheet(tcFrames, "tsNotes"), QStringLiteral("Заметки"));
    // Hidden, not removed, so the indexes of the tabs after them stay the same. InitFrames shows
    // the older complaints again when the frame and the right are there.
    for (int i : {int(pgControl), int(pgComplaints), int(pgAppeals)})
        tcFrames->setTabVisible(i, false);
    // Comes before the tab signal is connected below, so it starts no refresh while the window is
    // half built.
    tcFrames->setCurrentIndex(pgInfo);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({277, 620});
    outer->addWidget(split, 1);
    setCentralWidget(central);
    for (int w : {200, 100, 200, 100})
        tbxStatusBar->AddPanel(w)->SetCaption(QString());
    // A click on the first panel shows the found count again.
    tbxStatusBar->Panel(0)->installEventFilter(this);

    connect(htInfo, &QTextBrowser::anchorClicked, this, Guarded([this](const QUrl &Url) { LinkClicked(Url); }));
    // This is how a tab that was closed while the client changed catches up: opening it passes the
    // current FClientID to its frame.
    connect(tcFrames, &QTabWidget::currentChanged, this, Guarded([this](int) { RefreshActivePage(); }));
    connect(acReconnect, &QAction::triggered, this, Guarded([this](bool) {
                if (DM)
                    DM->Reconnect(this);
                // Reads the result that the reconnect has left in the session, so it has to come
                // after it. When neither the database nor the user changed, it does nothing.
                AfterReconnect();
            }));
    connect(acExit, &QAction::triggered, this, Guarded([this](bool) { close(); }));
    connect(acSetup, &QAction::triggered, this, Guarded([this](bool) {
                TfrmSetup dlg(this);
                if (dlg.exec() == QDialog::Accepted) {
                    ApplyInterfaceSettings();
                    frameClientList->ConfigChanged();
                }
            }));
    connect(acClientList, &QAction::triggered, this, Guarded([pnlClients](bool) { pnlClients->setVisible(!pnlClients->isVisible()); }));
    connect(acAllComplaints, &QAction::triggered, this, Guarded([this](bool) { ShowAllComplaints(); }));
    connect(acRefresh, &QAction::triggered, this, Guarded([this](bool) { Refresh(false); }));
    connect(acRefreshAll, &QAction::triggered, this, Guarded([this](bool) { Refresh(true); }));
    connect(acPrintVersion, &QAction::toggled, this, Guarded([this](bool On) {
                // Bound to toggled, so a change of the check mark made in code redraws the page as
                // well as a click does.
                PageOptions.PrintVersion = On;
                RefreshPage();
            }));
    connect(acReferences, &QAction::triggered, this,
            Guarded([this](bool) { ShowReferences(this, [](TbuDataContainer *, bool &) {}); }));
    connect(acAllCmplnts, &QAction::triggered, this, Guarded([](bool) { ShowAllCmplnts(); }));
    connect(acAllNotes, &QAction::triggered, this, Guarded([this](bool) { ShowNotes(this); }));
    connect(acAbout, &QAction::triggered, this, Guarded([this](bool) {
                TBrovixConnection *session = CurrentConnection();
                TbuDBConnection *db = session ? session->DB() : nullptr;
                ShowAbout(this, QStringLiteral("Пользователь: ") + (db ? db->User() : QString()),
                          QStringLiteral("Сервер: ") + (db ? db->Database() : QString()),
                          QStringLiteral("Версия БД: ") + (session && session->Connected() ? session->GetDBVersion() : QString()),
                          QString());
            }));
    connect(acHelp, &QAction::triggered, this, Guarded([](bool) {
                if (DM && !DM->HelpFile().isEmpty())
                    QDesktopServices::openUrl(QUrl::fromLocalFile(DM->HelpFile()));
            }));
    connect(acViewDataBase, &QAction::triggered, this, Guarded([this](bool) { ShowViewDatabase(this); }));
}

// Brings the pages in line with the user's rights and may run many times. A frame is made when its
// right is there and it does not exist yet; a right that is lost hides the tab but keeps the frame
// until DoneFrames. The older complaints, requests and notes are settled in that order, which
// SetPageAllowed builds on when it looks for a neighbour.
void TfrmContactMain::InitFrames()
{
    acViewDataBase->setVisible(DM && DM->DebugEnabled());
    // Help only where the program's help file is installed.
    acHelp->setVisible(DM && !DM->HelpFile().isEmpty() && QFileInfo::exists(DM->HelpFile()));
    // The flag pairs Init and Open with the one Done in DoneFrames, so a second run for another
    // user does not open the list twice.
    if (!FClientListOpen) {
        frameClientList->Init(this);
        frameClientList->Open(this);
        frameClientList->OnClickOrDblClick = [this](qint64 Id, bool) { UpdateClient(Id); };
        frameClientList->OnAfterSearch = [this] { ShowFoundCount(); };
        FClientListOpen = true;
    }
    // The older complaints, when the program has their frame and the user their right.
    const bool complaints = ComplaintsAllowed(kClientComplaintsClass);
    if (complaints && !frameComplaints) {
        QWidget *sheet = tcFrames->widget(pgComplaints);
        std::unique_ptr<QObject> made = TbvxClassRegistry::Create(kClientComplaintsClass, sheet);
        // The class comes from the registry by name, so its type is checked here. On a match
        // release() leaves the frame to its parent sheet; otherwise the pointer destroys the
        // object at the end of the block and frameComplaints stays null.
        if (auto *frame = qobject_cast<TswDataFrame *>(made.get())) {
            made.release();
            frameComplaints = frame;
            sheet->layout()->addWidget(frame);
            frame->Init(this);
            if (auto *client = dynamic_cast<IClientFrame *>(frame))
                client->AfterInit();
        }
    }
    // The right alone is not enough: a registered class that gave no usable frame would leave an
    // empty tab, so the frame is tested too.
    SetPageAllowed(pgComplaints, complaints && frameComplaints);
    const bool allComplaints = ComplaintsAllowed(kAllComplaintsClass);
    acAllComplaints->setVisible(allComplaints);
    acAllComplaints->setEnabled(allComplaints);
    // The requests list reads through its module's routines, which check the right again; the
    // right is the container's where the metadata has it, else the object's of that name.
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *requests = db ? db->FindContainer(QStringLiteral("iz36_cmplnts")) : nullptr;
    const bool cmplnts = requests ? TbvxPermissions::Allow(requests, avView, QString(), true)
                                  : TbvxPermissions::Allow(QStringLiteral("iz36_cmplnts"), avView, QString(), true);
    acAllCmplnts->setVisible(cmplnts);
    acAllCmplnts->setEnabled(cmplnts);
    if (cmplnts && !frameCmplnts) {
        QWidget *sheet = tcFrames->widget(pgCmplnts);
        frameCmplnts = new TframeCmplnts(sheet);
        sheet->layout()->addWidget(frameCmplnts);
        frameCmplnts->PreLoad(cmByClient);
        frameCmplnts->Init(this);
        frameCmplnts->AfterInit();
    }
    SetPageAllowed(pgCmplnts, cmplnts);
    const bool notes = ContainerAllowed(QStringLiteral("notes"));
    if (notes && !frameNotes) {
        QWidget *sheet = tcFrames->widget(pgNotes);
        frameNotes = new TframeNotes(sheet);
        sheet->layout()->addWidget(frameNotes);
        frameNotes->Init(this);
        frameNotes->AfterInit();
    }
    SetPageAllowed(pgNotes, notes);
    tcFrames->update();
    // The frames made above get their settings first, and then the open one gets its client.
    ApplyInterfaceSettings();
    RefreshActivePage();
}

// May be called twice in a row, as happens when the database changes: once from the reconnect
// callback and once from AfterReconnect. The cleared flag and the frame pointers that go null on
// deletion leave the second pass nothing to do.
void TfrmContactMain::DoneFrames()
{
    if (FClientListOpen) {
        // Cleared before Done, so a Done that fails is not tried again on the next call.
        FClientListOpen = false;
        SafeExecute(this, {[this] { frameClientList->Done(this); }});
    }
    // The last made first; a failing one is reported and the others still go.
    for (QPointer<TswDataFrame> frame : {QPointer<TswDataFrame>(frameNotes.data()), QPointer<TswDataFrame>(frameCmplnts.data()),
                                         QPointer<TswDataFrame>(frameComplaints.data())}) {
        if (!frame)
            continue;
        SafeExecute(this, {[&] { frame->Done(this); }});
        // The pointer is null by now if Done deleted the frame itself, and deleting null does
        // nothing.
        delete frame.data();
    }
}

void TfrmContactMain::AfterReconnect()
{
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    if (!session)
        return;
    switch (session->ConnectResult()) {
    case crDataBaseChanged:
        // The pages went while the data module reconnected; they come again for no client.
        DoneFrames();
        // Has to come before InitFrames, which ends with a refresh of the open page. The old id
        // could belong to a different client in the new database.
        FClientID = 0;
        InitFrames();
        frameClientList->Clear();
        RefreshActivePage();
        break;
    // FClientID is kept, and the refresh at the end of InitFrames builds the open page again for
    // the same client under the new rights.
    case crUserChanged:
        // The tabs follow the new user's rights; the pages made stay.
        InitFrames();
        break;
    default:
        break;
    }
}

// Shows or hides one tab, moving off it first if it is open. Say the notes, 5, are open and lose
// their right: 4 is hidden, so the search goes on to 3 and stops there if the requests are
// visible. If they are not, it goes down to the older complaints and then to the information page,
// which this class does not hide.
void TfrmContactMain::SetPageAllowed(int Index, bool Allowed)
{
    if (tcFrames->isTabVisible(Index) == Allowed)
        return;
    // The move comes before the hiding; otherwise the tab widget would pick the next tab by its
    // own rule. It also sends the tab signal, so the neighbour is refreshed for the current
    // client.
    if (!Allowed && tcFrames->currentIndex() == Index) {
        // The neighbour before it, or after it when there is none before.
        int next = -1;
        for (int i = Index - 1; i >= 0 && next < 0; --i)
            if (tcFrames->isTabVisible(i))
                next = i;
        for (int i = Index + 1; i < tcFrames->count() && next < 0; ++i)
            if (tcFrames->isTabVisible(i))
                next = i;
        if (next >= 0)
            tcFrames->setCurrentIndex(next);
    }
    tcFrames->setTabVisible(Index, Allowed);
}

void TfrmContactMain::Search(const QString &Text)
{
    frameClientList->SetSearchText(Text);
    frameClientList->RunSearch({});
    frameClientList->FlushChange();
}

// Runs after a search and on a click on the panel. With 12 clients found, the caption and the hint
// both read "Найдено клиентов: 12".
void TfrmContactMain::ShowFoundCount()
{
    if (TbvxStatusPanel *p = tbxStatusBar->Panel(0)) {
        p->SetCaption(QStringLiteral("Найдено клиентов: %1").arg(frameClientList->FoundClientsCount()));
        p->SetHint(p->Caption());
    }
    tbxStatusBar->repaint();
}

// Takes a new client from the list. Anything below 0 becomes 0, meaning no client, so -1 after 0
// is no change. The same id again returns early and reloads nothing, which is why Refresh does not
// go through here.
void TfrmContactMain::UpdateClient(qint64 ClientID)
{
    if (ClientID < 0)
        ClientID = 0;
    if (ClientID == FClientID)
        return;
    FClientID = ClientID;
    RefreshActivePage();
}

// Passes the current client to the open tab and no other, so a change of client costs one page's
// reading. Frames may be missing, before InitFrames or without the right, and are then skipped;
// the caption is updated in any case.
void TfrmContactMain::RefreshActivePage()
{
    switch (tcFrames->currentIndex()) {
    case pgInfo:
        RefreshPage();
        break;
    case pgComplaints:
        // The complaints frame may be of any registered class, so the client interface is asked
        // for, not assumed. It gets the client before Open, so that Open already works for the
        // right one.
        if (auto *client = dynamic_cast<IClientFrame *>(frameComplaints.data()))
            client->UpdateClient(FClientID);
        if (frameComplaints)
            frameComplaints->Open(this);
        break;
    case pgCmplnts:
        if (frameCmplnts)
            frameCmplnts->UpdateClient(FClientID);
        break;
    case pgNotes:
        if (frameNotes)
            frameNotes->UpdateClient(FClientID);
        break;
    default:
        break;
    }
    UpdateCaption();
}

void TfrmContactMain::Refresh(bool AllContainers)
{
    // Comes first, so that the pages read again below meet containers already marked as out of
    // date.
    if (AllContainers)
        if (TbuDatabase *db = CurrentDatabase())
            db->InvalidateContainers();
    // FClientID does not change on a refresh, so the frames are first sent to client 0. The open
    // one gets the real id back from RefreshActivePage and the others when their tab is opened,
    // and each sees a change of client.
    if (auto *client = dynamic_cast<IClientFrame *>(frameComplaints.data()))
        client->UpdateClient(0);
    if (frameCmplnts)
        frameCmplnts->UpdateClient(0);
    if (frameNotes)
        frameNotes->UpdateClient(0);
    RefreshActivePage();
}

void TfrmContactMain::ApplyInterfaceSettings()
{
    update();
    const bool icons = GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("main_show_icons"), true);
    for (int i = 0; i < tcFrames->count(); ++i) {
        // With pictures switched off the name is null and an empty icon replaces the old one, so
        // the setting takes effect without a restart.
        const char *name = icons ? TabIconName(i) : nullptr;
        tcFrames->setTabIcon(i, name ? QIcon::fromTheme(QLatin1String(name)) : QIcon());
    }
    // A frame not made yet gives a null pointer, for which the cast is null too, so it is passed
    // over.
    for (QPointer<TswDataFrame> frame : {QPointer<TswDataFrame>(frameComplaints.data()), QPointer<TswDataFrame>(frameCmplnts.data()),
                                         QPointer<TswDataFrame>(frameNotes.data())})
        if (auto *client = dynamic_cast<IClientFrame *>(frame.data()))
            client->ConfigChanged();
    UpdateCaption();
}

// Answers the report module's question whether the user may see a report. The first link found for
// the report decides and later ones are not looked at.
bool TfrmContactMain::ReportAllowed(qint64 ReportID)
{
    TDR *dr = TDR::Instance();
    if (!dr)
        return true;
    // A report without a link is for everyone; a linked one follows the view right on the code
    // of its link, and a link whose code is gone lets nobody see it.
    for (const TReportLink &link : dr->Links()) {
        if (link.ReportID != ReportID)
            continue;
        if (link.ObjCode.isEmpty())
            return false;
        QString object, context;
        SplitObjectCode(link.ObjCode, object, context);
        return TbvxPermissions::Allow(object, avView, context, true);
    }
    return true;
}

// Rebuilds the information page from the database. For client 0 LoadClient returns an empty record
// and the page is an empty string, which clears the view.
void TfrmContactMain::RefreshPage()
{
    // setHtml puts the view back to the top, so the position is kept and restored below. If the
    // new page is shorter, the scroll bar limits the value to its own range.
    const int scroll = htInfo->verticalScrollBar()->value();
    // The sections follow the user's rights as they stand now.
    PageOptions.ShowContacts = TbvxPermissions::Allow(QStringLiteral("client_contacts"), avView, QString(), true);
    PageOptions.ShowPersons = TbvxPermissions::Allow(QStringLiteral("contact_persons"), avView, QString(), true);
    PageOptions.ShowAddresses = TbvxPermissions::Allow(QStringLiteral("client_addresses"), avView, QString(), true);
    FPageHtml = BuildContactPage(ContactData::LoadClient(FClientID), PageOptions);
    htInfo->setHtml(FPageHtml);
    htInfo->verticalScrollBar()->setValue(scroll);
}

void TfrmContactMain::UpdateCaption()
{
    // The suite's title and the server and staff panels, then the client.
    const bool standard = DM && frmMain == this;
    if (standard)
        DM->RefreshMainFormCaption();
    // Read after the data module has set the title anew. Read earlier, it would still end with the
    // last client's name, and the names would pile up as in "Title [A] [B]".
    const QString title = standard ? windowTitle() : QStringLiteral("Contact - BROVIX");
    const QString client = FClientID > 0 ? frameClientList->ClientName() : QString();
    // Both values go into one arg call, so a client name that itself contains "%2" is not taken
    // for a place to fill.
    setWindowTitle(client.isEmpty() ? title : QStringLiteral("%1 [%2]").arg(title, client));
    if (TrayIcon) {
        TBrovixConnection *session = CurrentConnection();
        const TUserInfo *user = session ? session->UserInfo() : nullptr;
        TrayIcon->setToolTip(user ? title + QStringLiteral("\r\n") + user->FullName : title);
    }
}

// A mail link goes to the opener, whatever the case of its scheme; a click on any other link does
// nothing.
void TfrmContactMain::LinkClicked(const QUrl &Url)
{
    if (Url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 && OpenUrl())
        OpenUrl()(Url);
}

// Selects a client through the list, not by setting FClientID, so that the list and the pages
// agree. GoToClientCmplnt reads FClientID right after this returns, so the list's change has to
// have arrived by then.
void TfrmContactMain::GoToClient(qint64 AClientID)
{
    frameClientList->GoToClient(AClientID, false);
    frameClientList->FlushChange();
    // Pending events run here and may change the window, so the callers test their frame after
    // this call and not before.
    QApplication::processEvents();
    frameClientList->FocusResults();
}

// The client is chosen first, then the tab, then the row. If the page is missing or hidden there
// is a beep, but the client stays selected.
void TfrmContactMain::GoToClientComplaint(qint64 AClientID, qint64 AComplaintID)
{
    GoToClient(AClientID);
    if (!frameComplaints || !tcFrames->isTabVisible(pgComplaints)) {
        QApplication::beep();
        return;
    }
    tcFrames->setCurrentIndex(pgComplaints);
    // The module's list finds the complaint itself; another frame by the framework's positioning.
    if (auto *own = qobject_cast<TframeClientComplaints *>(frameComplaints.data()))
        own->GoToID(AComplaintID);
    else
        frameComplaints->GoToID(AComplaintID);
    frameClientList->FocusResults();
}

void TfrmContactMain::ShowAllComplaints()
{
    // One window of all complaints, brought back when open.
    if (FAllComplaints) {
        FAllComplaints->showNormal();
        FAllComplaints->raise();
        FAllComplaints->activateWindow();
        return;
    }
    // Created without a parent, so until release() the pointer owns the object and destroys it
    // when it is not a data frame; no window opens in that case.
    std::unique_ptr<QObject> made = TbvxClassRegistry::Create(kAllComplaintsClass, nullptr);
    auto *frame = qobject_cast<TswDataFrame *>(made.get());
    if (!frame)
        return;
    made.release();
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Все контакты с клиентами"));
    window->resize(1100, 600);
    TswDataFrame::PlaceOn(frame, window);
    frame->Init();
    frame->Open();
    FAllComplaints = window;
    window->show();
}

void TfrmContactMain::GoToClientCmplnt(qint64 AClientID, qint64 ACmplntID)
{
    GoToClient(AClientID);
    if (!frameCmplnts || !tcFrames->isTabVisible(pgCmplnts)) {
        QApplication::beep();
        return;
    }
    tcFrames->setCurrentIndex(pgCmplnts);
    // Opening a tab that is already open sends no signal, so the client is passed here explicitly
    // before the request is looked for in its list.
    frameCmplnts->UpdateClient(FClientID);
    frameCmplnts->GoToID(ACmplntID);
    frameClientList->FocusResults();
}

// Needs no client: it opens the window of all requests at this one, and from there the callback
// set in the constructor leads back to the client.
void TfrmContactMain::GoToCmplnt(qint64 ACmplntID)
{
    ShowAllCmplnts(ACmplntID);
}

// Understands one link command, goto with cmplnt_id, and quietly drops others. Names and the
// command ignore case, and a repeated name takes its last value: cmplnt_id 5 followed by 7 gives
// 7. The loop stops at the shorter list, so a name without a value is skipped.
void TfrmContactMain::ProcessURLCommand(const TURLCommand &Command)
{
    QString cmd, id;
    for (qsizetype i = 0; i < Command.Params.size() && i < Command.Values.size(); ++i) {
        const QString name = Command.Params[i].toLower();
        if (name == QLatin1String("cmd"))
            cmd = Command.Values[i].toLower();
        else if (name == QLatin1String("cmplnt_id"))
            id = Command.Values[i];
    }
    if (cmd != QLatin1String("goto") || id.isEmpty())
        return;
    // Link commands come from outside: only a whole number is a request id.
    bool ok = false;
    const qint64 request = id.toLongLong(&ok);
    // "12a" and a number too large for 64 bits fail to convert; "-3" converts but is refused by
    // the second test. The message shows the id as it came.
    if (!ok || request <= 0) {
        MsgError(this, QStringLiteral("Неверный номер заявки: %1").arg(id));
        return;
    }
    GoToCmplnt(request);
}

// Watches the first status panel, where SetupUi installed this filter. The event goes on to the
// base class, so the click is not swallowed.
bool TfrmContactMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonRelease && Watched == tbxStatusBar->Panel(0))
        GuardedCall([this] { ShowFoundCount(); });
    return TswDataFormStatus::eventFilter(Watched, Event);
}

void TfrmContactMain::changeEvent(QEvent *Event)
{
    TswDataFormStatus::changeEvent(Event);
    bvxwin::HideToTrayWhenMinimized(this, Event, TrayIcon, acMinimizeToTray);
}

void TfrmContactMain::TrayIconClick()
{
    bvxwin::RestoreFromTray(this, TrayIcon);
}
