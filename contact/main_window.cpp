#include "main_window.h"

#include "data/contact_data.h"
#include "setup_dialog.h"

#include "clientcard/notes_frame.h"
#include "references/reference_browser.h"
#include "reports/report_module.h"
#include "requests/requests_screens.h"
#include "shell/about.h"
#include "shell/container_viewer.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "base/message_sink.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"
#include "ui/tray_window.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString kMinimizeToTray = QStringLiteral("acMinimizeToTray");
const QString kActiveTab = QStringLiteral("tcFrames");

// The view right on a container of the metadata; a container the metadata lacks is no page.
bool ContainerAllowed(const QString &Name)
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(Name) : nullptr;
    return c && TbvxPermissions::Allow(c, avView, QString(), true);
}

QWidget *Sheet(QWidget *Parent, const char *Name)
{
    auto *sheet = new QWidget(Parent);
    sheet->setObjectName(QLatin1String(Name));
    auto *l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
    return sheet;
}

} // namespace

std::function<void(const QUrl &)> &TfrmContactMain::OpenUrl()
{
    static std::function<void(const QUrl &)> f = [](const QUrl &Url) { QDesktopServices::openUrl(Url); };
    return f;
}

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
    SetCloseByEscape(false);
    SetupUi();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(QApplication::windowIcon().isNull() ? MainIcon() : QApplication::windowIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        connect(TrayIcon, &QSystemTrayIcon::activated, this,
                Guarded([this](QSystemTrayIcon::ActivationReason) { TrayIconClick(); }));
    }
    acMinimizeToTray->setChecked(GlobalReadBoolean(SectionName(), kMinimizeToTray, false));
    // The stored page first: a page whose right is gone hands over to its neighbour below.
    const int stored = GlobalReadInteger(SectionName(), kActiveTab, pgInfo);
    if (stored >= 0 && stored < tcFrames->count() && tcFrames->isTabVisible(stored))
        tcFrames->setCurrentIndex(stored);
    InitFrames();
    UpdateCaption();
}

TfrmContactMain::~TfrmContactMain()
{
    TframeCmplnts::GoToClientCmplnt() = nullptr;
    if (TDR *dr = TDR::Instance())
        dr->SetReportsMainMenu(nullptr);
    if (TGlobalConfig *config = GlobalConfig()) {
        config->WriteBoolean(SectionName(), kMinimizeToTray, acMinimizeToTray->isChecked());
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
    action(acAllCmplnts, "acAllCmplnts", QStringLiteral("Все заявки"));
    action(acAllNotes, "acAllNotes", QStringLiteral("Все заметки"));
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
    view->addAction(acMinimizeToTray);
    QMenu *refs = menuBar()->addMenu(QStringLiteral("&Справочники"));
    refs->addAction(acReferences);
    refs->addAction(acAllCmplnts);
    refs->addAction(acAllNotes);
    // The report module fills it with the program's reports while the window lives.
    smiReports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    smiReports->setObjectName(QStringLiteral("smiReports"));
    if (TDR *dr = TDR::Instance())
        dr->SetReportsMainMenu(smiReports);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&?"));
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
    auto *searchRow = new QHBoxLayout;
    edSearch = new QLineEdit(pnlClients);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("код или название клиента"));
    searchRow->addWidget(edSearch, 1);
    auto *btnSearch = new QPushButton(QStringLiteral("Найти"), pnlClients);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    searchRow->addWidget(btnSearch);
    left->addLayout(searchRow);
    lbClients = new QListWidget(pnlClients);
    lbClients->setObjectName(QStringLiteral("lbClients"));
    left->addWidget(lbClients, 1);
    tcFrames = new QTabWidget(split);
    tcFrames->setObjectName(QStringLiteral("tcFrames"));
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
    for (int i : {int(pgControl), int(pgComplaints), int(pgAppeals)})
        tcFrames->setTabVisible(i, false);
    tcFrames->setCurrentIndex(pgInfo);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({277, 620});
    outer->addWidget(split, 1);
    setCentralWidget(central);
    for (int w : {200, 100, 200, 100})
        tbxStatusBar->AddPanel(w)->SetCaption(QString());

    connect(btnSearch, &QPushButton::clicked, this, Guarded([this](bool) { Search(edSearch->text()); }));
    connect(edSearch, &QLineEdit::returnPressed, this, Guarded([this] { Search(edSearch->text()); }));
    connect(lbClients, &QListWidget::currentRowChanged, this, Guarded([this](int Row) {
                if (Row >= 0)
                    UpdateClient(lbClients->item(Row)->data(Qt::UserRole).toLongLong());
            }));
    connect(htInfo, &QTextBrowser::anchorClicked, this, Guarded([this](const QUrl &Url) { LinkClicked(Url); }));
    connect(tcFrames, &QTabWidget::currentChanged, this, Guarded([this](int) { RefreshActivePage(); }));
    connect(acReconnect, &QAction::triggered, this, Guarded([this](bool) {
                if (DM)
                    DM->Reconnect(this);
                // The tabs follow the rights of whoever is logged in now.
                DoneFrames();
                InitFrames();
                UpdateClient(0);
            }));
    connect(acExit, &QAction::triggered, this, Guarded([this](bool) { close(); }));
    connect(acSetup, &QAction::triggered, this, Guarded([this](bool) {
                TfrmSetup dlg(this);
                if (dlg.exec() == QDialog::Accepted)
                    Refresh(false);
            }));
    connect(acClientList, &QAction::triggered, this, Guarded([pnlClients](bool) { pnlClients->setVisible(!pnlClients->isVisible()); }));
    connect(acRefresh, &QAction::triggered, this, Guarded([this](bool) { Refresh(false); }));
    connect(acRefreshAll, &QAction::triggered, this, Guarded([this](bool) { Refresh(true); }));
    connect(acPrintVersion, &QAction::toggled, this, Guarded([this](bool On) {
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
    connect(acViewDataBase, &QAction::triggered, this, Guarded([this](bool) { ShowViewDatabase(this); }));
}

void TfrmContactMain::InitFrames()
{
    acViewDataBase->setVisible(DM && DM->DebugEnabled());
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
    }
    SetPageAllowed(pgCmplnts, cmplnts);
    const bool notes = ContainerAllowed(QStringLiteral("notes"));
    if (notes && !frameNotes) {
        QWidget *sheet = tcFrames->widget(pgNotes);
        frameNotes = new TframeNotes(sheet);
        sheet->layout()->addWidget(frameNotes);
        frameNotes->Init(this);
    }
    SetPageAllowed(pgNotes, notes);
    RefreshActivePage();
}

void TfrmContactMain::DoneFrames()
{
    for (QPointer<TswDataFrame> frame : {QPointer<TswDataFrame>(frameNotes.data()), QPointer<TswDataFrame>(frameCmplnts.data())}) {
        if (!frame)
            continue;
        SafeExecute(this, {[&] { frame->Done(this); }});
        delete frame.data();
    }
}

void TfrmContactMain::SetPageAllowed(int Index, bool Allowed)
{
    if (tcFrames->isTabVisible(Index) == Allowed)
        return;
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
    const QList<TContactClientRow> rows = ContactData::FindClients(Text);
    QSignalBlocker block(lbClients);
    lbClients->clear();
    for (const TContactClientRow &r : rows) {
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2").arg(r.Code, r.Name), lbClients);
        item->setData(Qt::UserRole, r.ClientID);
    }
    if (TbvxStatusPanel *p = tbxStatusBar->Panel(0)) {
        p->SetCaption(QStringLiteral("Найдено клиентов: %1").arg(rows.size()));
        p->SetHint(p->Caption());
    }
    if (rows.isEmpty()) {
        UpdateClient(0);
        return;
    }
    lbClients->setCurrentRow(0);
    UpdateClient(rows.first().ClientID);
}

void TfrmContactMain::UpdateClient(qint64 ClientID)
{
    if (ClientID < 0)
        ClientID = 0;
    FClientID = ClientID;
    RefreshActivePage();
}

void TfrmContactMain::RefreshActivePage()
{
    switch (tcFrames->currentIndex()) {
    case pgInfo:
        RefreshPage();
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
    if (AllContainers)
        if (TbuDatabase *db = CurrentDatabase())
            db->InvalidateContainers();
    if (frameCmplnts)
        frameCmplnts->UpdateClient(0);
    if (frameNotes)
        frameNotes->UpdateClient(0);
    RefreshActivePage();
}

void TfrmContactMain::RefreshPage()
{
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
    const QString title = standard ? windowTitle() : QStringLiteral("Contact - BROVIX");
    QListWidgetItem *item = FClientID > 0 ? lbClients->currentItem() : nullptr;
    setWindowTitle(item ? QStringLiteral("%1 [%2]").arg(title, item->text()) : title);
    if (TrayIcon)
        TrayIcon->setToolTip(title);
}

void TfrmContactMain::LinkClicked(const QUrl &Url)
{
    if (Url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 && OpenUrl())
        OpenUrl()(Url);
}

void TfrmContactMain::GoToClient(qint64 AClientID)
{
    // The client is listed by its code: the search finds it whatever was searched before.
    const TContactClient client = ContactData::LoadClient(AClientID);
    if (!client.Found)
        return;
    edSearch->setText(client.Code);
    Search(client.Code);
    for (int i = 0; i < lbClients->count(); ++i)
        if (lbClients->item(i)->data(Qt::UserRole).toLongLong() == AClientID) {
            lbClients->setCurrentRow(i);
            break;
        }
    UpdateClient(AClientID);
    lbClients->setFocus();
}

void TfrmContactMain::GoToClientCmplnt(qint64 AClientID, qint64 ACmplntID)
{
    GoToClient(AClientID);
    if (!frameCmplnts || !tcFrames->isTabVisible(pgCmplnts)) {
        QApplication::beep();
        return;
    }
    tcFrames->setCurrentIndex(pgCmplnts);
    frameCmplnts->UpdateClient(FClientID);
    frameCmplnts->GoToID(ACmplntID);
}

void TfrmContactMain::GoToCmplnt(qint64 ACmplntID)
{
    ShowAllCmplnts(ACmplntID);
}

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
    if (!ok || request <= 0) {
        MsgError(this, QStringLiteral("Неверный номер заявки: %1").arg(id));
        return;
    }
    GoToCmplnt(request);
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
