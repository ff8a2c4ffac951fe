/*
 * Runs the main window: a client list on the left, a strip of tabs beside it, menus, a status bar
 * and a tray icon. A click in the list sets FClientID, and ShowActivePage passes that id to the
 * current tab's frame, which is made when first shown and kept in FFrames until CloseClientFrames.
 * Rights and registered classes decide which tabs are visible. FFramesExist and FInShowActivePage
 * hold back page loads while the window is being built or a page is already loading. A
 * reconnection to another database or as another user sets the client area up again.
 */
#include "main_window.h"

#include "requests/older_complaints_screens.h"
#include "requests/requests_screens.h"

#include "clientcard/client_list_frame.h"
#include "contracts/contracts_list.h"
#include "contracts/contracts_workspace.h"
#include "resources/group_wires_frame.h"
#include "contracts/service_groups_frame.h"
#include "contracts/services_frame.h"

#include "shell/about.h"
#include "main_window_actions_p.h"
#include "clientcard/notes_timer.h"
#include "shell/splash_form.h"

#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "session/app_info.h"
#include "session/global_params.h"
#include "session/multilanguage.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/program_launcher.h"
#include "ui/splitter.h"
#include "ui/status_bar.h"
#include "ui/tray_window.h"

#include <QApplication>
#include <QEvent>
#include <utility>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kMinimizeToTray = QStringLiteral("acMinimizeToTray");

bool Allowed(const QString &Object, const QString &Context = QString())
{
    return TbvxPermissions::Allow(Object, avView, Context, true);
}

// False without a data module, a database or the container, so a tab whose container the database
// does not know stays hidden. Otherwise the view right on the container decides.
bool ContainerAllowed(const QString &Name)
{
    TbuDatabase *db = DM ? DM->Database() : nullptr;
    TbuDataContainer *c = db ? db->FindContainer(Name) : nullptr;
    return c && TbvxPermissions::Allow(c, avView, QString(), true);
}

bool ReportsExist(const QString &ObjectCode)
{
    if (!DR)
        return false;
    // Stays false if DR has no invokable method of this name and signature, since invokeMethod
    // then writes nothing. The direct connection makes the call run at once, which the return
    // value needs.
    bool result = false;
    // The report module answers when it is there; without one no report is linked.
    QMetaObject::invokeMethod(DR, "ReportsExists", Qt::DirectConnection, Q_RETURN_ARG(bool, result),
                              Q_ARG(QString, ObjectCode));
    return result;
}

} // namespace

TfrmMain::TfrmMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Clients - BROVIX"));
    // Wide enough for the client card's text; the saved size and the work area come after.
    resize(1100, 720);
    setMinimumSize(328, 252);
    // 1.
    SetCloseByEscape(false);
    SetupUi();
    // The reminders' poller, freed with the window.
    if (DM && DM->Connection())
        new TNotesTimer(this, DM->Connection());
    // 2.
    BuildProgramsMenu(tbiRun);
    // 3. The tray exists where the desktop has one.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(QApplication::windowIcon().isNull() ? MainIcon() : QApplication::windowIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        connect(TrayIcon, &QSystemTrayIcon::activated, this, Guarded([this](QSystemTrayIcon::ActivationReason) {
                    TrayIconClick();
                }));
    }
    acMinimizeToTray->setChecked(GlobalReadBoolean(SectionName(), kMinimizeToTray, false));
    // 4.
    if (DM)
        DM->OnReconnect = [this](TbvxDataModule *) { DMReconnected(); };
    // The window of all requests leads to a request's client here.
    TframeCmplnts::GoToClientCmplnt() = [this](qint64 Client, qint64 Cmplnt) {
        raise();
        activateWindow();
        GoToClientCmplnt(Client, Cmplnt);
    };
    // The window of all complaints leads to a complaint on its client's page; a new complaint
    // there is the selected client's.
    TframeClientComplaints::GoToClientComplaint() = [this](qint64 Client, qint64 Complaint) {
        raise();
        activateWindow();
        GoToClientComplaint(Client, Complaint);
    };
    TframeClientComplaints::SelectedClientName() = [this](qint64 Client) {
        auto *list = qobject_cast<TframeClientList *>(frameClientList);
        // ClientName speaks of the client selected in the list, so a question about any other id
        // gets an empty name instead of a wrong one.
        return list && Client == FClientID ? list->ClientName() : QString();
    };
    // 5.
    for (int i = 0; i < 4; ++i)
        tbxStatusBar->Panel(i)->SetCaption(QString());
    // 8.
    tcFrames->setCurrentIndex(0);
    // Has to be set before InitClientArea: InitDataLanguageMenu, UpdateReportTab and
    // ShowActivePage, which it calls, return at once while the flag is false.
    FFramesExist = true;
    InitClientArea(true);
    acIdleEventerUpdate();
}

TfrmMain::~TfrmMain()
{
    // These callbacks sit behind static accessors and capture this. A complaints or requests
    // window that outlived the main window would otherwise call into a destroyed object.
    TframeCmplnts::GoToClientCmplnt() = nullptr;
    TframeClientComplaints::GoToClientComplaint() = nullptr;
    TframeClientComplaints::SelectedClientName() = nullptr;
    if (DM)
        DM->OnReconnect = nullptr;
    // Written under the same section and key that the constructor reads, so the choice holds for
    // the next start.
    if (TGlobalConfig *config = GlobalConfig())
        config->WriteBoolean(SectionName(), kMinimizeToTray, acMinimizeToTray->isChecked());
    try {
        // Done receives this as a TfrmMain, so the frames are closed while it still is one. The
        // sheets are deleted later, in the base destructor, when that no longer holds.
        CloseClientFrames();
    } catch (...) {
        // A destructor must not throw; the frames still go with their sheets.
    }
    FFramesExist = false;
}

// ---- layout ----

void TfrmMain::SetupUi()
{
    BuildMenus();

    auto *pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto *outer = new QVBoxLayout(pnlMain);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bevel = new QFrame(pnlMain);
    bevel->setObjectName(QStringLiteral("TntBevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(2);
    outer->addWidget(bevel);
    // The list, its splitter and the tabs share one row panel: the splitter works in the layout
    // of its control's parent.
    auto *pnlClientArea = new QWidget(pnlMain);
    pnlClientArea->setObjectName(QStringLiteral("pnlClientArea"));
    auto *row = new QHBoxLayout(pnlClientArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addWidget(pnlClientArea, 1);

    tcFrames = new QTabWidget(pnlClientArea);
    tcFrames->setObjectName(QStringLiteral("tcFrames"));
    tcFrames->setUsesScrollButtons(true);
    tcFrames->setDocumentMode(true);
    row->addWidget(tcFrames, 1);
    setCentralWidget(pnlMain);

    // The table stores a check and not its answer, so InitClientArea can ask again after a change
    // of user. The name is copied into the lambda, which outlives this call.
    const auto container = [](const char *Name) { return [n = QString::fromLatin1(Name)] { return ContainerAllowed(n); }; };
    FTabs = {
        {"SpTBXTabItem1", "Инфо", "tsClientInfo", "TframeClientInfo", [] { return Allowed("client_info"); }},
        {"SpTBXTabItem2", "Договоры", "tsContracts", "TframeClientContracts", container("client_contracts")},
        {"SpTBXTabItem3", "Балансовые счета", "tsClientAccounts", "TframeClientAccounts", container("accounts")},
        {"SpTBXTabItem5", "Платежные документы", "tsBills", "TframeBills", [] { return Allowed("bills"); }},
        {"tbiPrints", "Распечатки", "tsPrints", "TframePrints",
         [] { return Allowed("$prints") && (Allowed("$prints", "I") || Allowed("$prints", "T")); }},
        {"SpTBXTabItem4", "Файлы", "tsClientDocuments", "TframeClientFilesAndDocuments",
         [] { return Allowed("client_documents") || Allowed("client_files"); }},
        {"SpTBXTabItem6", "Контакты с клиентом", "tsComplaints", "TframeClientComplaints", container("complaints")},
        {"tiCmplnts", "Заявки", "tsCmplnts", "TframeCmplnts",
         [] {
             TbuDatabase *db = DM ? DM->Database() : nullptr;
             TbuDataContainer *c = db ? db->FindContainer(QStringLiteral("iz36_cmplnts")) : nullptr;
             // The right is asked under the container's RefName when it has one and under its own
             // name otherwise.
             return c && Allowed(c->RefName().isEmpty() ? c->Name() : c->RefName());
         }},
        {"SpTBXTabItem7", "Заметки", "tsNotes", "TframeNotes", container("notes")},
        {"SpTBXTabItem8", "Отчет о клиенте", "tsClientInfoReport", "TframeClientInfoReport",
         [] { return Allowed("client_info_report") && ReportsExist(QStringLiteral("client_info_report")); }},
    };
    // Taken by reference because SheetWidget is written back into FTabs; TabOfSheet later finds
    // the tab by that pointer.
    for (TClientTab &tab : FTabs) {
        auto *sheet = new QWidget(tcFrames);
        sheet->setObjectName(tab.Sheet);
        auto *l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        tab.SheetWidget = sheet;
        tcFrames->addTab(sheet, tab.Caption);
    }
    // Connected after the tabs are in, as adding the first tab to an empty strip already changes
    // the current index.
    connect(tcFrames, &QTabWidget::currentChanged, this, Guarded([this](int) { tcFramesActiveTabChange(); }));

    CreateClientList(pnlClientArea);
    // Without a registered list class there is neither a list nor a splitter, and the tabs take
    // the whole row. This is why the list pointers are tested for null before use elsewhere.
    if (frameClientList) {
        row->insertWidget(0, frameClientList);
        frameClientList->setFixedWidth(277);
        swSplitter1 = new TswSplitter(pnlClientArea);
        swSplitter1->setObjectName(QStringLiteral("swSplitter1"));
        swSplitter1->SetAlignControl(frameClientList, alLeft);
        swSplitter1->SetMinSize(120);
        swSplitter1->SetButtonVisible(true);
    }

    // Status bar: five panels.
    struct TPanel
    {
        int Width;
        Qt::Alignment Align;
        QColor Color;
    };
    const TPanel panels[] = {{200, Qt::AlignLeft, QColor()},
                             {100, Qt::AlignHCenter, QColor(0x80, 0, 0)},
                             {200, Qt::AlignLeft, QColor(0, 0, 0x80)},
                             {200, Qt::AlignHCenter, QColor()},
                             {0, Qt::AlignLeft, QColor()}};
    for (const TPanel &p : panels) {
        // A width of 0, as in the fifth panel, becomes 50.
        TbvxStatusPanel *panel = tbxStatusBar->AddPanel(p.Width > 0 ? p.Width : 50);
        panel->setAlignment(p.Align | Qt::AlignVCenter);
        if (p.Color.isValid()) {
            QPalette pal = panel->palette();
            pal.setColor(QPalette::WindowText, p.Color);
            panel->setPalette(pal);
        }
        // Mouse releases on a panel thus reach eventFilter, which turns them into a click with the
        // panel's index.
        panel->installEventFilter(this);
    }
    tbxStatusBar->Panel(3)->SetHint(QStringLiteral("Рабочая дата"));

    acIdleEventer = new TbvxAction(QStringLiteral("acIdleEventer"), QString(), this);
    acIdleEventer->OnUpdate = [this](TbvxAction *) { acIdleEventerUpdate(); };
    addAction(acIdleEventer);
}

void TfrmMain::CreateClientList(QWidget *Parent)
{
    const QString name = QStringLiteral("TframeClientList");
    if (!TbvxClassRegistry::IsRegistered(name))
        return;
    // The unique_ptr owns the object through both type checks, so an object of the wrong kind is
    // destroyed when the exception leaves. Only after that is it released to its parent widget.
    std::unique_ptr<QObject> object = TbvxClassRegistry::Create(name, Parent);
    auto *frame = qobject_cast<TswDataFrame *>(object.get());
    auto *list = dynamic_cast<IClientListFrame *>(object.get());
    if (!frame || !list)
        throw EbvxException(QStringLiteral("%1 is not a client list frame").arg(name));
    object.release();
    frame->setObjectName(QStringLiteral("frameClientList"));
    // The window runs the list's Init and Open itself.
    frame->SetAutoOptions({});
    frameClientList = frame;
    FClientList = list;
}

// ---- client area ----

bool TfrmMain::TabAllowed(const TClientTab &Tab) const
{
    // The registry is asked first, so the rights check, which may look up a container or call the
    // report module, runs only for a frame that can be made.
    return TbvxClassRegistry::IsRegistered(Tab.FrameClass) && Tab.Allowed();
}

// The result points into FTabs and is good only as long as the table is not filled again.
const TfrmMain::TClientTab *TfrmMain::TabOfSheet(QWidget *Sheet) const
{
    for (const TClientTab &tab : FTabs)
        if (tab.SheetWidget == Sheet)
            return &tab;
    return nullptr;
}

// Run by the constructor and after a reconnection. CloseFirst is true when the open frames must
// go, as with another database. After a mere change of user they stay, and the rights, tabs, list
// and settings are applied anew.
void TfrmMain::InitClientArea(bool CloseFirst)
{
    // 1.
    if (CloseFirst)
        CloseClientFrames();
    // 2.
    ActionsUpdate();
    InitDataLanguageMenu();
    // 3.
    if (frameClientList) {
        frameClientList->Init(this);
        frameClientList->Open(this);
        FClientList->OnClickOrDblClick = [this](qint64 Id, bool Dbl) { ClientListClickOrDblClick(Id, Dbl); };
        // Leaves the double-clicked row in FDblClickRow for ClientListClickOrDblClick to take,
        // which works only if the list makes this call before the plain one. A single click stores
        // null, so an older row is not used by mistake.
        if (auto *list = qobject_cast<TframeClientList *>(frameClientList))
            list->OnClickOrDblClickRecord = [this](TbuRecord R, bool Dbl) { FDblClickRow = Dbl ? R : nullptr; };
        FClientList->OnAfterSearch = [this] { ClientListAfterSearch(); };
    }
    // 4. Rights and registered classes, in strip order; the report tab by its own rule.
    const bool wasShowing = FInShowActivePage;
    FInShowActivePage = true; // one page load at the end, not one per hidden tab
    for (const TClientTab &tab : FTabs)
        if (tab.Sheet != QLatin1String("tsClientInfoReport"))
            SetTabAllowed(TabAllowed(tab), tab.SheetWidget);
    UpdateReportTab();
    // The former value is put back instead of false, so that a call made from within a page load
    // leaves that load's guard on.
    FInShowActivePage = wasShowing;
    // 5.
    tcFrames->update();
    ApplyConfig();
    ShowActivePage(false);
}

// Apart from the loop in InitClientArea so that this tab can be checked again alone: its answer
// depends on the report module as well as on rights.
void TfrmMain::UpdateReportTab()
{
    if (!FFramesExist)
        return;
    for (const TClientTab &tab : FTabs)
        if (tab.Sheet == QLatin1String("tsClientInfoReport"))
            SetTabAllowed(TabAllowed(tab), tab.SheetWidget);
}

void TfrmMain::SetTabAllowed(bool Visible, QWidget *Sheet)
{
    const int index = tcFrames->indexOf(Sheet);
    // A sheet that is not in the strip, or one already in the wanted state, is left alone.
    if (index < 0 || tcFrames->isTabVisible(index) == Visible)
        return;
    const bool active = tcFrames->currentIndex() == index;
    if (Visible || !active) {
        tcFrames->setTabVisible(index, Visible);
        return;
    }
    // Hiding the active page: the neighbour before it, or after it when it is the first tab.
    int next = -1;
    // With tab 2 active and tab 1 hidden, the first loop passes 1 and settles on 0, and the second
    // loop does not run. If 0 were hidden as well, the second loop would take 3, or the next
    // visible tab after it.
    for (int i = index - 1; i >= 0 && next < 0; --i)
        if (tcFrames->isTabVisible(i))
            next = i;
    for (int i = index + 1; i < tcFrames->count() && next < 0; ++i)
        if (tcFrames->isTabVisible(i))
            next = i;
    // The move comes before the hiding, otherwise the strip would choose the next page itself.
    // With no other visible tab next stays -1 and the page is hidden without a move.
    if (next >= 0)
        tcFrames->setCurrentIndex(next);
    tcFrames->setTabVisible(index, false);
}

// The result is a copy without null entries, so a frame added to FFrames during a caller's loop
// does not disturb that loop.
std::vector<TswDataFrame *> TfrmMain::Frames() const
{
    std::vector<TswDataFrame *> result;
    for (const auto &[name, f] : FFrames)
        if (f)
            result.push_back(f);
    return result;
}

// Null means the tab has not been shown yet or its frame was closed; ShowActivePage then makes
// one.
TswDataFrame *TfrmMain::FindFrame(const QString &FrameClass) const
{
    for (const auto &[name, f] : FFrames)
        if (f && name.compare(FrameClass, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

void TfrmMain::CloseClientFrames()
{
    if (frameClientList)
        SafeExecute(this, {[this] { frameClientList->Done(this); }});
    // The frame made last is closed first. The QPointer turns null if Done itself deletes the
    // frame, and deleting null does nothing.
    for (auto it = FFrames.rbegin(); it != FFrames.rend(); ++it) {
        QPointer<TswDataFrame> frame = it->second;
        if (!frame)
            continue;
        SafeExecute(this, {[&] { frame->Done(this); }});
        delete frame.data();
    }
    FFrames.clear();
    // From here any positive id from the list counts as a change in ClientListClickOrDblClick and
    // loads the page.
    FClientID = 0;
}

void TfrmMain::tcFramesActiveTabChange()
{
    ShowActivePage(false);
}

// Makes the current tab's frame if needed, gives it the client and opens it, with one repeat after
// a lost connection. Reload makes the frame take its client afresh even if the id is the same.
void TfrmMain::ShowActivePage(bool Reload)
{
    // 1.
    if (!FFramesExist || FInShowActivePage)
        return;
    QWidget *sheet = tcFrames->currentWidget();
    const int index = tcFrames->currentIndex();
    if (!sheet || index < 0 || !tcFrames->isTabVisible(index))
        return;
    const TClientTab *tab = TabOfSheet(sheet);
    if (!tab)
        return;
    // Stops a second load from starting inside this one, for instance when a tab change or a click
    // in the list is handled while a frame opens. TDone clears the flag on every way out,
    // exceptions included.
    FInShowActivePage = true;
    struct TDone
    {
        TfrmMain *W;
        ~TDone() { W->FInShowActivePage = false; }
    } done{this};
    for (int attempt = 0;; ++attempt) {
        // 2.
        BeginWait();
        // Both ways out of the try, the normal end and the handler, switch updates back on and
        // call EndWait. On failure this happens before any question about the connection, so the
        // wait state does not cover it.
        sheet->setUpdatesEnabled(false);
        try {
            // 3., 4.
            TswDataFrame *frame = FindFrame(tab->FrameClass);
            if (!frame) {
                // Held by the unique_ptr until Init and AfterInit are through. If one of them
                // throws, the half-made frame is destroyed and never enters FFrames, so the next
                // attempt starts with a new one.
                std::unique_ptr<QObject> object = TbvxClassRegistry::Create(tab->FrameClass, sheet);
                auto *made = qobject_cast<TswDataFrame *>(object.get());
                if (!made)
                    throw EbvxException(QStringLiteral("%1 is not a data frame").arg(tab->FrameClass));
                made->SetAutoOptions({});
                sheet->layout()->addWidget(made);
                made->Init(this);
                if (auto *client = dynamic_cast<IClientFrame *>(made))
                    client->AfterInit();
                object.release();
                frame = made;
                FFrames.emplace_back(tab->FrameClass, frame);
            }
            // 5.
            if (auto *client = dynamic_cast<IClientFrame *>(frame)) {
                // A frame that already has this client may take the same id as no change; going
                // through 0 first makes it one.
                if (Reload)
                    client->UpdateClient(0);
                client->UpdateClient(FClientID);
            }
            // 6.
            frame->Open(this);
            // 7.
            sheet->setUpdatesEnabled(true);
            tcFrames->repaint();
            EndWait();
            break;
        } catch (...) {
            sheet->setUpdatesEnabled(true);
            EndWait();
            // 8. A lost connection asks to reconnect and repeats once.
            TBrovixConnection *session = CurrentConnection();
            bool silent = false;
            try {
                // Rethrowing is how a catch-all handler learns the type. EAbort marks the failure
                // as silent, other types are swallowed by the inner handler, and the first
                // exception is still the current one for the throw below.
                throw;
            } catch (const EAbort &) {
                silent = true;
            } catch (...) {
            }
            // Only a failure that is not an abort, on a session that has lost its connection, and
            // on attempt 0 goes on to reconnect. Any failure on attempt 1 leaves the method.
            if (silent || !session || session->Connected() || attempt > 0)
                throw;
            // A false answer ends in Abort. Otherwise the handler is left normally and the loop
            // runs again as attempt 1, where FindFrame returns the frame if it was already stored.
            if (!session->CheckConnected())
                Abort();
        }
    }
    // 9.
    UpdateMainCaption();
}

bool TfrmMain::ShowTab(QWidget *Sheet)
{
    const int index = tcFrames->indexOf(Sheet);
    if (index < 0 || !tcFrames->isTabVisible(index)) {
        QApplication::beep();
        return false;
    }
    // Selecting the tab that is already current emits no signal, so the page has to be loaded
    // directly. On a real change the load comes through tcFramesActiveTabChange.
    if (tcFrames->currentIndex() != index)
        tcFrames->setCurrentIndex(index);
    else
        ShowActivePage(false);
    return true;
}

void TfrmMain::ClientListClickOrDblClick(qint64 AClientID, bool ADblClick)
{
    const qint64 old = FClientID;
    // Zero and negative ids all become 0, meaning no client, so going from one of them to another
    // is not a change and loads nothing.
    FClientID = AClientID > 0 ? AClientID : 0;
    if (FClientID != old) {
        ShowActivePage(false);
        UpdateMainCaption();
    }
    // A double click on an object row goes to the object.
    TbuRecord row = std::exchange(FDblClickRow, nullptr);
    if (ADblClick && row && FClientID > 0)
        GuardedCall([&] { GoToSearchRow(row); });
}

void TfrmMain::ClientListAfterSearch()
{
    const QString text = QStringLiteral("Найдено клиентов: %1").arg(FClientList ? FClientList->FoundClientsCount() : 0);
    tbxStatusBar->Panel(0)->SetCaption(text);
    tbxStatusBar->Panel(0)->SetHint(text);
    tbxStatusBar->repaint();
}

void TfrmMain::RefreshClientFrames(bool Full)
{
    // The containers are invalidated before the frames and the list are told, so that what they
    // read next is not the old contents.
    if (Full && DM && DM->Database())
        DM->Database()->InvalidateContainers();
    for (TswDataFrame *f : Frames())
        if (auto *client = dynamic_cast<IClientFrame *>(f))
            client->UpdateClient(0);
    if (frameClientList)
        frameClientList->Refresh();
}

void TfrmMain::ApplyConfig()
{
    update();
    if (miShowDatabase)
        miShowDatabase->setVisible(DM && DM->DebugEnabled());
    // The data module takes the new settings before the open frames are told of them. Frames not
    // yet made are not in FFrames and get no call.
    if (TDM *dm = ClientsDM())
        dm->ConfigChanged();
    for (TswDataFrame *f : Frames())
        if (auto *client = dynamic_cast<IClientFrame *>(f))
            client->ConfigChanged();
}

// Null until the contracts tab has been shown, so the four id getters below return 0 up to then.
TframeClientContracts *TfrmMain::frameClientContracts() const
{
    return qobject_cast<TframeClientContracts *>(FindFrame(QStringLiteral("TframeClientContracts")));
}

namespace {
// Returns 0 for a missing pane, container, row or field and for a null value alike, so callers can
// read 0 as nothing selected.
qint64 CurrentId(TswDataFrame *Pane, const char *FieldName)
{
    if (!Pane || !Pane->Container())
        return 0;
    TbuRecord R = Pane->CurrentRecord();
    TbuField *F = Pane->Container()->FindField(QString::fromLatin1(FieldName));
    return R && F && !F->IsNull(R) ? F->AsInt64(R) : 0;
}
} // namespace

qint64 TfrmMain::GetCurrentContractID() const
{
    TframeClientContracts *W = frameClientContracts();
    return W ? CurrentId(W->ContractsPane(), "contract_id") : 0;
}

qint64 TfrmMain::GetCurrentServiceGroupID() const
{
    TframeClientContracts *W = frameClientContracts();
    return W ? CurrentId(W->ServiceGroupsPane(), "service_group_id") : 0;
}

qint64 TfrmMain::GetCurrentServiceID() const
{
    TframeClientContracts *W = frameClientContracts();
    return W ? CurrentId(W->ServicesPane(), "service_id") : 0;
}

qint64 TfrmMain::GetCurrentWireID() const
{
    TframeClientContracts *W = frameClientContracts();
    return W ? CurrentId(W->WiresPane(), "wire_id") : 0;
}

void TfrmMain::UpdateMainCaption()
{
    if (!DM)
        return;
    // Sets the title back to its base text. The parts below are appended to what windowTitle
    // returns, and without this step they would pile up with each call: client ABC with wire 100
    // must give one "[ABC] [100]" at the end.
    DM->RefreshMainFormCaption();
    if (!FClientList)
        return;
    QString Caption = windowTitle();
    // The two-argument form of arg fills both places in one pass, so a percent sign with a digit
    // inside the caption or the name is not taken for a place to fill.
    if (const QString Name = FClientList->ClientName(); !Name.isEmpty())
        Caption = QStringLiteral("%1 [%2]").arg(Caption, Name);
    if (TbvxGlobalParams::GetBoolean(QStringLiteral("show_wire_names_in_title"), false)) {
        const QString Wire = FClientList->WireName();
        // A wire name of "-" counts as none.
        if (!Wire.isEmpty() && Wire != QLatin1String("-"))
            Caption = QStringLiteral("%1 [%2]").arg(Caption, Wire);
    }
    setWindowTitle(Caption);
}

// ---- reconnection ----

void TfrmMain::acReconnectExecute()
{
    if (!DM)
        return;
    DM->Reconnect(this);
    TBrovixConnection *session = DM->Connection();
    if (!session)
        return;
    // Another database closes the frames and drops the client. Another user keeps the frames, and
    // only the rights and tabs are worked out anew. With any other result the window stays as it
    // is.
    switch (session->ConnectResult()) {
    case crDataBaseChanged:
        InitClientArea(true);
        ClientListClickOrDblClick(0, false);
        break;
    case crUserChanged:
        InitClientArea(false);
        break;
    default:
        break;
    }
}

void TfrmMain::DMReconnected()
{
    // The open frames belong to the former database, so they are closed as soon as the data module
    // reports the change. A later InitClientArea(true) then finds FFrames empty.
    if (DM && DM->Connection() && DM->Connection()->ConnectResult() == crDataBaseChanged)
        CloseClientFrames();
}

// ---- idle, status bar, tray ----

void TfrmMain::acIdleEventerUpdate()
{
    if (!DM)
        return;
    TbvxStatusPanel *panel = tbxStatusBar->Panel(3);
    const QString before = panel->Caption();
    ShowWorkDate(panel, DateTimeToQDateTime(DM->WorkDateTime()), DM->IsCustomWorkDate(),
                 palette().color(QPalette::WindowText));
    // This runs at each update of the idle action, so the bar is repainted only when the shown
    // date has changed.
    if (panel->Caption() != before)
        tbxStatusBar->repaint();
}

void TfrmMain::tbxStatusBarPanelClick(int Index)
{
    // The indexes follow the panels table in SetupUi: 0 holds the number of clients found, 3 the
    // work date. Clicks on the others do nothing.
    if (Index == 0)
        ClientListAfterSearch();
    else if (Index == 3 && DM)
        DM->InputWorkDate();
}

bool TfrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < tbxStatusBar->PanelCount(); ++i)
            if (tbxStatusBar->Panel(i) == Watched) {
                // The release of any mouse button counts as a click, and it is consumed here.
                // Events of other kinds or other objects go on to the base class.
                GuardedCall([&] { tbxStatusBarPanelClick(i); });
                return true;
            }
    }
    return TswDataFormStatus::eventFilter(Watched, Event);
}

void TfrmMain::changeEvent(QEvent *Event)
{
    TswDataFormStatus::changeEvent(Event);
    bvxwin::HideToTrayWhenMinimized(this, Event, TrayIcon, acMinimizeToTray);
}

void TfrmMain::TrayIconClick()
{
    bvxwin::RestoreFromTray(this, TrayIcon);
}

// ---- menus ----

void TfrmMain::ActionsUpdate()
{
    TntActionList1Update(nullptr);
    // acIdleEventer is left out, so this pass does not touch the work date panel.
    for (QAction *a : actions())
        if (auto *action = qobject_cast<TbvxAction *>(a); action && action != acIdleEventer)
            action->Update();
}

void TfrmMain::InitDataLanguageMenu()
{
    if (!FFramesExist)
        return;
    const bool enabled = TbvxMUD::Enabled();
    smiMUD->menuAction()->setVisible(enabled);
    // Only the code "Default" is replaced. An empty code, which the "As is" entry sets, and a
    // language chosen earlier are kept.
    if (enabled && TbvxMUD::GetCurrentLangCode() == QLatin1String("Default"))
        TbvxMUD::SetCurrentLangCode(QStringLiteral("Russian"));
}

void TfrmMain::FillDataLanguageMenu()
{
    // The menu is built anew on each call so that the bold entry matches the current language.
    // QMenu::clear also deletes the old entries it owns, and their connections with them.
    smiMUD->clear();
    const QString current = TbvxMUD::GetCurrentLangCode();
    QAction *asIs = smiMUD->addAction(QStringLiteral("As is"));
    if (current.isEmpty() || current == QLatin1String("Default")) {
        QFont f = asIs->font();
        f.setBold(true);
        asIs->setFont(f);
    }
    connect(asIs, &QAction::triggered, this, Guarded([](bool) { TbvxMUD::SetCurrentLangCode(QString()); }));
    smiMUD->addSeparator();
    TbuDatabase *db = DM ? DM->Database() : nullptr;
    TbuDataContainer *langs = db ? db->FindContainer(QStringLiteral("langs")) : nullptr;
    if (!langs)
        return;
    langs->SQLCheckUp(true, false);
    TbuField *code = langs->FindField(u"code");
    TbuRecordSet *rows = langs->Records();
    // A missing code field or record set ends the loop before its first pass, leaving just the "As
    // is" entry and the separator.
    for (int i = 0; code && rows && i < rows->Count(); ++i) {
        const QString value = code->GetAsString(rows->At(i));
        QAction *item = smiMUD->addAction(value);
        if (value == current) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        // The code is captured by value, since the loop's variable is gone by the time the entry
        // is chosen.
        connect(item, &QAction::triggered, this, Guarded([value](bool) { TbvxMUD::SetCurrentLangCode(value); }));
    }
}

void TfrmMain::miAboutClick()
{
    // The dialog opens without a data module or a session too: a line whose source is missing
    // shows its label alone. The database version is asked only of a connected session.
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    TbuDBConnection *db = session ? session->DB() : nullptr;
    ShowAbout(this, QStringLiteral("Пользователь: ") + (db ? db->User() : QString()),
              QStringLiteral("Сервер: ") + (db ? db->Database() : QString()),
              QStringLiteral("Версия БД: ") + (session && session->Connected() ? session->GetDBVersion() : QString()),
              QStringLiteral("Оптимальная версия БД: ") + ApplicationInfo().GetOptimalDBVersion(session));
}

// ---- requests ----

void TfrmMain::SetSearchFlags(const QString &Flags)
{
    // This and the next three methods pass the request on to the client list; in a window without
    // a list they do nothing.
    if (FClientList)
        FClientList->SetSearchFlags(Flags);
}

void TfrmMain::SetSearchStr(const QString &Text)
{
    if (FClientList)
        FClientList->SetSearchStr(Text);
}

void TfrmMain::SetGotoObjFlag(const QString &Obj)
{
    if (FClientList)
        FClientList->SetGotoObjFlag(Obj);
}

void TfrmMain::GoToObj(const TGoToRec &Rec)
{
    if (FClientList)
        FClientList->GoToObj(Rec);
}

