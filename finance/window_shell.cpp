// The main window's shell: the file menu's connection commands, the status bar with the work
// date, and what a reconnection does to the client's tabs.
#include "main_window.h"

#include "list_helpers.h"

#include "notifications/notifications_frame.h"
#include "reports/client_info_report.h"

#include "base/phisical_fields.h"
#include "session/session.h"
#include "ui/actions.h"
#include "ui/data_module.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QEvent>
#include <QLocale>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

void TfrmMain::BuildFileCommands(QMenu *AFile)
{
    QAction *first = AFile->actions().value(0);
    acReconnect = new QAction(QStringLiteral("&Переподключение..."), this);
    acReconnect->setObjectName(QStringLiteral("acReconnect"));
    connect(acReconnect, &QAction::triggered, this, [this] { poslists::Guarded(this, [this] { acReconnectExecute(); }); });
    acChangePassword = new QAction(QStringLiteral("&Смена пароля..."), this);
    acChangePassword->setObjectName(QStringLiteral("acChangePassword"));
    connect(acChangePassword, &QAction::triggered, this, [this] {
        poslists::Guarded(this, [] {
            if (DM)
                DM->ChangePassword();
        });
    });
    AFile->insertAction(first, acReconnect);
    AFile->insertAction(first, acChangePassword);
    AFile->insertSeparator(first);
    connect(AFile, &QMenu::aboutToShow, this, [this] { acChangePassword->setEnabled(DM && DM->CanChangePassword()); });
    if (DM)
        DM->OnReconnect = [this](TbvxDataModule *) { DataModuleReconnected(); };
}

void TfrmMain::BuildStatusBar()
{
    if (!tbxStatusBar)
        return;
    struct TPanel
    {
        int Width;
        Qt::Alignment Align;
        QColor Color;
    };
    const TPanel panels[] = {{200, Qt::AlignLeft, QColor()},
                             {100, Qt::AlignHCenter, QColor(0x80, 0, 0)},
                             {200, Qt::AlignLeft, QColor(0, 0, 0x80)},
                             {150, Qt::AlignHCenter, QColor()},
                             {0, Qt::AlignLeft, QColor()}};
    for (int i = tbxStatusBar->PanelCount(); i < 5; ++i) {
        const TPanel &p = panels[i];
        TbvxStatusPanel *panel = tbxStatusBar->AddPanel(p.Width > 0 ? p.Width : 50);
        panel->setAlignment(p.Align | Qt::AlignVCenter);
        if (p.Color.isValid()) {
            QPalette pal = panel->palette();
            pal.setColor(QPalette::WindowText, p.Color);
            panel->setPalette(pal);
        }
        panel->installEventFilter(this);
    }
    tbxStatusBar->Panel(3)->SetHint(QStringLiteral("Рабочая дата"));
    acIdleEventer = new TbvxAction(QStringLiteral("acIdleEventer"), QString(), this);
    acIdleEventer->OnUpdate = [this](TbvxAction *) { acIdleEventerUpdate(); };
    addAction(acIdleEventer);
}

void TfrmMain::acIdleEventerUpdate()
{
    if (!DM || !tbxStatusBar || tbxStatusBar->PanelCount() < 4)
        return;
    ShowWorkDate(tbxStatusBar->Panel(3), DateTimeToQDateTime(DM->WorkDateTime()), DM->IsCustomWorkDate(),
                 palette().color(QPalette::WindowText));
}

bool TfrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    // The strip lays its arrows out after its own resize.
    if (tcFrames && Watched == tcFrames->tabBar() && (Event->type() == QEvent::Resize || Event->type() == QEvent::Show))
        QMetaObject::invokeMethod(this, [this] { UpdateScrollActions(); }, Qt::QueuedConnection);
    if (Event->type() == QEvent::MouseButtonRelease && tbxStatusBar && tbxStatusBar->PanelCount() > 3) {
        if (Watched == tbxStatusBar->Panel(0)) {
            const QString count = QStringLiteral("Найдено клиентов: %1").arg(FFoundClients);
            tbxStatusBar->Panel(0)->SetCaption(count);
            tbxStatusBar->Panel(0)->SetHint(count);
            return true;
        }
        if (Watched == tbxStatusBar->Panel(3)) {
            poslists::Guarded(this, [] {
                if (DM)
                    DM->InputWorkDate();
            });
            return true;
        }
    }
    return TswDataFormStatus::eventFilter(Watched, Event);
}

void TfrmMain::CloseFrames()
{
    // Every client tab's frame goes; each is made again on its tab's next show.
    for (QWidget **frame : {reinterpret_cast<QWidget **>(&frameAccounts), reinterpret_cast<QWidget **>(&framePayments),
                            reinterpret_cast<QWidget **>(&frameBills), reinterpret_cast<QWidget **>(&frameClaims)}) {
        delete *frame;
        *frame = nullptr;
    }
    for (TswDataFrame **frame : {reinterpret_cast<TswDataFrame **>(&frameClientInfoReport),
                                 reinterpret_cast<TswDataFrame **>(&frameNotifications)}) {
        if (!*frame)
            continue;
        poslists::Guarded(this, [frame] { (*frame)->Done(); });
        delete *frame;
        *frame = nullptr;
    }
    {
        const QSignalBlocker block(lstClients);
        lstClients->clear();
    }
    FFoundClients = 0;
    FClientName.clear();
    SetClient(0);
}

void TfrmMain::DataModuleReconnected()
{
    if (DM && DM->Connection() && DM->Connection()->ConnectResult() == crDataBaseChanged)
        CloseFrames();
}

void TfrmMain::acReconnectExecute()
{
    if (!DM)
        return;
    DM->Reconnect(this);
    TBrovixConnection *session = DM->Connection();
    if (!session)
        return;
    switch (session->ConnectResult()) {
    case crDataBaseChanged:
        CloseFrames();
        PrepareTabs();
        UpdateActions();
        RefreshCaption();
        poslists::Guarded(this, [this] { ShowActiveFrame(); });
        break;
    case crUserChanged:
        // Menus, rights and tabs for the new user; the frames stay.
        PrepareTabs();
        UpdateActions();
        RefreshCaption();
        break;
    default:
        break;
    }
}
