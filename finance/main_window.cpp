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

TfrmMain::TfrmMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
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

    BuildViewMenu();
    BuildAdditionalMenu();
    smiReferences = menuBar()->addMenu(QStringLiteral("&Справочники"));
    smiReferences->setObjectName(QStringLiteral("smiReferences"));
    smiReferences->addAction(acReferences);
    tbxImport = menuBar()->addMenu(QStringLiteral("Импорт"));
    tbxImport->setObjectName(QStringLiteral("tbxImport"));
    BuildDebtorImportMenu(tbxImport, this);
    acImportClientDebts = tbxImport->findChild<QAction *>(QStringLiteral("acImportClientDebts"));
    acClientDebtsFiles = tbxImport->findChild<QAction *>(QStringLiteral("acClientDebtsFiles"));
    connect(tbxImport, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
    // The reports of the program, as the report module lists them.
    smiReports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    smiReports->setObjectName(QStringLiteral("smiReports"));
    if (TDR *dr = TDR::Instance()) {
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
        FClientName = it ? it->data(RoleClientName).toString() : QString();
        SetClient(it ? it->data(Qt::UserRole).toLongLong() : 0);
    });
    connect(lstClients, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *It) {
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
    for (const auto &[sheet, object] : tabs)
        tcFrames->setTabVisible(tcFrames->indexOf(sheet),
                                TbvxPermissions::Allow(QString::fromLatin1(object), avView, QString(), true));
    RefreshInfoTab();
    tcFrames->setTabVisible(tcFrames->indexOf(tsNotifications), TframeNotifications::IsEnabled(noClient));
}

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
        QIcon icon;
        if (icons) {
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

bool TfrmMain::ActivateTab(QWidget *ASheet)
{
    const int i = tcFrames->indexOf(ASheet);
    if (i < 0 || !tcFrames->isTabVisible(i)) {
        QApplication::beep();
        return false;
    }
    if (tcFrames->currentIndex() != i)
        tcFrames->setCurrentIndex(i); // shows its frame
    else
        ShowActiveFrame();
    return true;
}

TfrmMain::~TfrmMain()
{
    if (DM)
        DM->OnReconnect = nullptr;
    if (TDR *dr = TDR::Instance()) {
        dr->SetReportsMainMenu(nullptr);
        dr->OnAllow = nullptr;
    }
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteBoolean(objectName(), QStringLiteral("acMinimizeToTray"), acMinimizeToTray->isChecked());
        c->WriteInteger(objectName(), QStringLiteral("swSplitter2"), swSplitter2->sizes().value(1));
    }
}

void TfrmMain::changeEvent(QEvent *Event)
{
    TswDataFormStatus::changeEvent(Event);
    bvxwin::HideToTrayWhenMinimized(this, Event, TrayIcon, acMinimizeToTray);
}

void TfrmMain::RefreshAll(bool AAll)
{
    if (AAll && DM && DM->Database())
        DM->Database()->InvalidateContainers(true, true, true);
    // Every frame drops its client; the active one reloads now, the others when next shown.
    DropClients();
    frameClientBalance->SetClientID(0);
    frameClientBalance->SetClientID(FClientID);
    ShowActiveFrame();
    UpdateActions();
}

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
        if (sizes.value(0) > 0) {
            width = sizes[0];
            swSplitter1->setSizes({0, total});
        } else {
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
        smiThemes->clear();
        const QString current = QApplication::style() ? QApplication::style()->name() : QString();
        for (const QString &key : QStyleFactory::keys()) {
            QAction *item = smiThemes->addAction(key);
            item->setCheckable(true);
            item->setChecked(key.compare(current, Qt::CaseInsensitive) == 0);
            connect(item, &QAction::triggered, this, [key] { QApplication::setStyle(key); });
        }
    });
    acMinimizeToTray = smiView->addAction(QStringLiteral("&Сворачивать в системный лоток"));
    acMinimizeToTray->setObjectName(QStringLiteral("acMinimizeToTray"));
    acMinimizeToTray->setCheckable(true);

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
        if (acViewDataBase->isVisible())
            ShowViewDatabase(this);
    });
    connect(smiHelp, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
}

int TfrmMain::Search(const QString &AText)
{
    const auto found = TFinanceQueries::FindClients(CurrentDBConnection(), AText);
    {
        const QSignalBlocker block(lstClients);
        lstClients->clear();
        for (const auto &c : found) {
            const QString name = c.Code.isEmpty() ? c.Name : c.Name + QStringLiteral(" (") + c.Code + u')';
            auto *it = new QListWidgetItem(name);
            it->setData(Qt::UserRole, c.Id);
            it->setData(RoleClientName, name);
            lstClients->addItem(it);
            // The objects the text matched, under their client; a double click goes to them.
            for (const auto &o : c.Objects) {
                auto *obj = new QListWidgetItem(QStringLiteral("    ") + o.Text);
                obj->setData(Qt::UserRole, c.Id);
                obj->setData(RoleClientName, name);
                obj->setData(RoleTbl, QString(o.Tbl));
                obj->setData(RoleObjectId, o.Id);
                obj->setForeground(QColor(0, 0, 0x80));
                obj->setToolTip(name);
                lstClients->addItem(obj);
            }
        }
        FFoundClients = int(found.size());
    }
    const QString count = QStringLiteral("Найдено клиентов: %1").arg(found.size());
    if (tbxStatusBar && tbxStatusBar->Panel(0)) {
        tbxStatusBar->Panel(0)->SetCaption(count);
        tbxStatusBar->Panel(0)->SetHint(count);
    }
    if (found.isEmpty()) {
        FClientName.clear();
        SetClient(0);
    } else {
        lstClients->setCurrentRow(0);
    }
    return int(found.size());
}

void TfrmMain::SetClient(qint64 AClientId)
{
    if (AClientId == FClientID)
        return;
    FClientID = AClientId;
    // Only the shown tab takes the client now; the others when they are next shown.
    poslists::Guarded(this, [this] { ShowActiveFrame(); });
    // After a declined reconnect nothing more is read: the balance is emptied rather than left
    // showing the former client, and the rest follows silently once the connection is back.
    const auto quietOffline = [this](const auto &AWork) {
        try {
            AWork();
        } catch (const std::exception &e) {
            if (Online())
                ErrorDlg(this, poslists::ErrorText(e), {bvx_mbOK});
        }
    };
    if (!Online()) {
        frameClientBalance->SetClientID(0);
    } else {
        quietOffline([&] { frameClientBalance->SetClientID(AClientId); });
        quietOffline([&] { PosReportsFollowClient(AClientId, FClientName); });
    }
    quietOffline([&] { RefreshCaption(); });
    quietOffline([&] { UpdateActions(); });
}

bool TfrmMain::Online()
{
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    return !session || session->Connected();
}

void TfrmMain::RefreshCaption()
{
    if (DM)
        DM->RefreshMainFormCaption();
    QString caption = windowTitle();
    if (!FClientName.isEmpty())
        caption = QStringLiteral("%1 [%2]").arg(caption, FClientName);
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

bool TfrmMain::AllowReport(qint64 AReportId)
{
    TDR *dr = TDR::Instance();
    if (!dr)
        return true;
    // A report without a link is offered to all; a linked one by the view right on its link's
    // code, and not at all when the link's code is gone.
    for (const TReportLink &link : dr->Links()) {
        if (link.ReportID != AReportId)
            continue;
        if (link.ObjCode.isEmpty())
            return false;
        QString object, context;
        SplitObjectCode(link.ObjCode, object, context);
        return TbvxPermissions::Allow(object, avView, context, true);
    }
    return true;
}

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
    frameClientBalance->SetClientID(0);
    frameClientBalance->SetClientID(id);
    // The shown accounts are read again keeping the current account; hidden ones when next shown.
    if (frameAccounts) {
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

bool TfrmMain::GoToClient(qint64 AClientId)
{
    for (int i = 0; i < lstClients->count(); ++i)
        if (lstClients->item(i)->data(Qt::UserRole).toLongLong() == AClientId) {
            lstClients->setCurrentRow(i);
            return true;
        }
    const QString code = TFinanceQueries::ClientCode(CurrentDBConnection(), AClientId);
    if (code.isEmpty()) {
        QApplication::beep();
        return false;
    }
    edSearch->setText(code);
    Search(code);
    for (int i = 0; i < lstClients->count(); ++i)
        if (lstClients->item(i)->data(Qt::UserRole).toLongLong() == AClientId) {
            lstClients->setCurrentRow(i);
            return true;
        }
    QApplication::beep();
    return false;
}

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
    framePayments->FocusList();
    return true;
}

bool TfrmMain::GoToPayment(qint64 AClientId, qint64 APaymentDocId)
{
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
    if (lstClients->currentItem() != AItem)
        lstClients->setCurrentItem(AItem);
    const QString tbl = AItem->data(RoleTbl).toString();
    GoToSearchRow(tbl.at(0), AItem->data(RoleObjectId).toString());
}

bool TfrmMain::GoToSearchRow(QChar ATbl, const QString &AId)
{
    QWidget *target = ATbl == u'B' ? tsClientBills : ATbl == u'a' ? tsClientAccounts : tcFrames->currentWidget();
    // Another tab is painted once, when the go-to is done.
    const bool other = target != tcFrames->currentWidget();
    if (other)
        tcFrames->setUpdatesEnabled(false);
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
    if (!frameBills->GoToBill(ABillId))
        return false;
    frameBills->FocusList();
    return true;
}

bool TfrmMain::GoToBill(qint64 AClientId, qint64 ABillId)
{
    return GoToClient(AClientId) && GoToBill(ABillId);
}

// ---------------------------------------------------------------------------------------------
namespace {

bool Feature(const char *AName)
{
    return TbvxFeatures::IsFeatureEnabled(QString::fromLatin1(AName));
}

bool Right(const char *AObject, TAllowVerb AVerb)
{
    return TbvxPermissions::Allow(QString::fromLatin1(AObject), AVerb, QString(), true);
}

// A container of the program's metadata that is not ignored; an object bxPos keeps no container
// for counts as present while its feature (if any) is on.
bool ContainerUsed(const char *AName)
{
    const QString name = QString::fromLatin1(AName);
    if (DM && DM->Database())
        if (TbuDataContainer *c = DM->Database()->FindContainer(name))
            return !c->IsIgnored();
    return TbvxObjectsFeatures::CheckObjectFeature(name);
}

bool InstallationIs(std::initializer_list<const char *> ACodes)
{
    const QString code = TbvxFeatures::GetClientName();
    for (const char *c : ACodes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

void Show(QAction *AAction, bool AVisible, bool AEnabled)
{
    AAction->setVisible(AVisible);
    AAction->setEnabled(AEnabled);
}

} // namespace

using namespace poslists;

TfrmStornoChoice::TfrmStornoChoice(QWidget *AParent, const QString &ACaption, const QList<TPaymentLinks::TBill> &ABills)
    : QDialog(AParent), FBills(ABills)
{
    setObjectName(QStringLiteral("TfrmStornoChoice"));
    setWindowTitle(ACaption);
    auto *root = new QVBoxLayout(this);
    grid = NewGrid(this, {QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Вид"), QStringLiteral("Основание"),
                          QStringLiteral("Сумма с НДС"), QStringLiteral("Оплачено"), QStringLiteral("Валюта"),
                          QStringLiteral("Бал. счёт")},
                   "grid");
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setRowCount(int(FBills.size()));
    for (int i = 0; i < FBills.size(); ++i) {
        const auto &b = FBills[i];
        SetCell(grid, i, 0, b.Number);
        SetCell(grid, i, 1, b.BillDate.toString(QStringLiteral("dd.MM.yyyy")));
        SetCell(grid, i, 2, b.DocType);
        SetCell(grid, i, 3, b.Base);
        SetCell(grid, i, 4, Money(b.Total), true);
        SetCell(grid, i, 5, Money(b.Payed), true);
        SetCell(grid, i, 6, b.Currency);
        SetCell(grid, i, 7, b.AccountName);
    }
    grid->resizeColumnsToContents();
    root->addWidget(grid, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выбрать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this, ok] { ok->setEnabled(BillId() != 0); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (BillId())
            accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
    resize(820, 360);
}

qint64 TfrmStornoChoice::BillId() const
{
    const auto rows = grid->selectionModel()->selectedRows();
    if (rows.size() != 1 || rows[0].row() >= FBills.size())
        return 0;
    return FBills[rows[0].row()].Id;
}

bool TfrmStornoChoice::SelectBill(qint64 ABillId)
{
    for (int i = 0; i < FBills.size(); ++i)
        if (FBills[i].Id == ABillId) {
            grid->selectRow(i);
            return true;
        }
    return false;
}

void TfrmMain::BuildAdditionalMenu()
{
    smiAdditional = menuBar()->addMenu(QStringLiteral("Дополнительно"));
    smiAdditional->setObjectName(QStringLiteral("smiAdditional"));
    connect(smiAdditional, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
    const auto add = [this](QMenu *AIn, const QString &ACaption, const char *AName) {
        QAction *a = AIn->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        return a;
    };
    const auto showWindow = [this](QWidget *w) {
        w->setParent(this, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->raise();
    };

    const auto report = [this](TPosReport AKind) { FReportActions.insert(AKind, AddPosReportAction(smiAdditional, this, AKind)); };
    for (TPosReport k : {prAllPaySums, prAllBillSums, prAllPayments, prAllBills, prAllPaymentsByBills, prAllPaymentsByPeriods,
                         prAllDebtsByPeriods})
        report(k);
    report(prAllCharges);
    acAllCharges = ReportAction(prAllCharges);
    for (TPosReport k : {prAllBalance, prAllAccountBalance, prAllPrepayments})
        report(k);
    smiAdditional->addSeparator();
    acJoper = AddJournalAction(smiAdditional, this);
    smiAdditional->addSeparator();
    for (TPosReport k : {prCalls, prZonedCalls, prZonedInet})
        report(k);
    smiAdditional->addSeparator();
    acContractInfo = AddContractInfoAction(smiAdditional, this);
    smiAdditional->addSeparator();
    acBarCode = add(smiAdditional, QStringLiteral("Оплата по штрих-кодам..."), "acBarCode");
    acBarCode->setShortcut(QKeySequence(Qt::Key_F11));
    connect(acBarCode, &QAction::triggered, this, [this] {
        TfrmBarCode f(CurrentDBConnection(), this);
        f.exec();
        BalancesFollow();
    });
    smiAdditional->addSeparator();

    acStorno = add(smiAdditional, QStringLiteral("Сторнировать..."), "acStorno");
    acStorno->setToolTip(QStringLiteral("Сторнировать выбранный счет"));
    connect(acStorno, &QAction::triggered, this, [this] { StornoExecute(1); });
    acUnStorno = add(smiAdditional, QStringLiteral("Отменить сторнирование..."), "acUnStorno");
    acUnStorno->setToolTip(QStringLiteral("Отмена сторнирования выбранного счета"));
    connect(acUnStorno, &QAction::triggered, this, [this] { StornoExecute(0); });
    smiAdditional->addSeparator();

    smiReestrSB = smiAdditional->addMenu(QStringLiteral("Реестры Сбербанка"));
    smiReestrSB->setObjectName(QStringLiteral("smiReestrSB"));
    smiReestrSB->menuAction()->setObjectName(QStringLiteral("acReestrSB"));
    acR4_1 = add(smiReestrSB, QStringLiteral("4.1 Реестр начисления задолжености"), "acR4_1");
    connect(acR4_1, &QAction::triggered, this, [this] {
        TfrmExportReestr dlg(this, nullptr, TBankRegistries::TKind::Reestr41);
        dlg.exec();
    });
    acR4_3 = add(smiReestrSB, QStringLiteral("4.3 Реестр сальдо"), "acR4_3");
    connect(acR4_3, &QAction::triggered, this, [this] {
        TfrmExportReestr dlg(this, nullptr, TBankRegistries::TKind::Reestr43);
        dlg.exec();
    });
    smiReestrSB_4_5 = smiReestrSB->addMenu(QStringLiteral("4.5 Реестр принятых платежей"));
    smiReestrSB_4_5->setObjectName(QStringLiteral("smiReestrSB_4_5"));
    acR4_5_import = add(smiReestrSB_4_5, QStringLiteral("загрузить"), "acR4_5_import");
    connect(acR4_5_import, &QAction::triggered, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Реестр 4.5"), QString(),
                                                       QStringLiteral("Text (*.txt);;All files (*.*)"));
        if (f.isEmpty())
            return;
        Guarded(this, [&] {
            const qint64 num = TPaymentRegistries::ImportReestr45(CurrentDBConnection(), f);
            TfrmReestr45Lines dlg(this, nullptr, num);
            dlg.exec();
        });
    });
    acR4_5_view = add(smiReestrSB_4_5, QStringLiteral("просмотреть"), "acR4_5_view");
    connect(acR4_5_view, &QAction::triggered, this, [this] {
        TfrmReestr45List dlg(this, nullptr);
        dlg.Refresh();
        dlg.exec();
    });
    const auto period = [this, add](QMenu *AIn, const QString &ACaption, const char *AName,
                                    TBankRegistries::TPeriodKind AKind) {
        QAction *a = add(AIn, ACaption, AName);
        connect(a, &QAction::triggered, this, [this, AKind] {
            TfrmExportPeriodReestr dlg(this, nullptr, AKind);
            if (dlg.Ready())
                dlg.exec();
        });
        return a;
    };
    acSberbankReestr7 = period(smiReestrSB, QStringLiteral("Реестр 7-сальдо"), "acSberbankReestr7",
                               TBankRegistries::TPeriodKind::Sberbank7);
    smiRegisterCity = smiAdditional->addMenu(QStringLiteral("Реестры \"Город\""));
    smiRegisterCity->setObjectName(QStringLiteral("smiRegisterCity"));
    smiRegisterCity->menuAction()->setObjectName(QStringLiteral("acRegisterCity"));
    acGorodReestr7 = period(smiRegisterCity, QStringLiteral("Реестр 7-сальдо"), "acGorodReestr7",
                            TBankRegistries::TPeriodKind::Gorod7);
    acGorodReestr9 = period(smiRegisterCity, QStringLiteral("Реестр 9-счета на закрытие"), "acGorodReestr9",
                            TBankRegistries::TPeriodKind::Gorod9);

    acImportPayments = add(smiAdditional, QStringLiteral("Импорт платежей..."), "acImportPayments");
    connect(acImportPayments, &QAction::triggered, this, [this] { ShowImportPayments(this); });
    acPaymentFiles = add(smiAdditional, QStringLiteral("Управление импортированными платежами..."), "acPaymentFiles");
    connect(acPaymentFiles, &QAction::triggered, this, [this] { ShowPaymentFiles(this); });
    smiAdditional->addSeparator();
    // The payment exports are reports linked to the object code "export_payments".
    smiExportPayments = smiAdditional->addMenu(QStringLiteral("Экспорт платежей"));
    smiExportPayments->setObjectName(QStringLiteral("smiExportPayments"));
    if (TDR *dr = TDR::Instance())
        dr->LinkMenuWith(smiExportPayments, QStringLiteral("export_payments"), QString());
    smiAdditional->addSeparator();
    acUnknownPaymentDocs = add(smiAdditional, QStringLiteral("Ошибочные платежи от платёжных агентов..."),
                               "acUnknownPaymentDocs");
    connect(acUnknownPaymentDocs, &QAction::triggered, this, [showWindow] {
        auto *f = new TframeUnknownPaymentDocs;
        showWindow(f);
        f->Refresh();
    });
    acFiscalDocs = add(smiAdditional, QStringLiteral("Статус фискализации..."), "acFiscalDocs");
    connect(acFiscalDocs, &QAction::triggered, this, [this] {
        TframeFiscalDocs *w = ShowFiscalDocs(CurrentDBConnection(), this, 0);
        w->OnGoToPayment = [this](qint64 AClientId, qint64 APaymentDocId) {
                poslists::Guarded(this, [&] { GoToPayment(AClientId, APaymentDocId); });
            };
    });

    smiAdditional->addSeparator();
    BuildClaimsMenu(smiAdditional, this);
    const auto named = [this](const char *AName) { return smiAdditional->findChild<QAction *>(QString::fromLatin1(AName)); };
    acClientClaim = named("acClientClaim");
    acAllClaims = named("acAllClaims");
    FReportActions.insert(prAllClaims, acAllClaims);
    tbxsiCreateClaimsOrNotiications = smiAdditional->findChild<QMenu *>(QStringLiteral("tbxsiCreateClaimsOrNotiications"));
    acCreateClaimsForClients = named("acCreateClaimsForClients");
    acCreateAddressesForClients = named("acCreateAddressesForClients");
    acCreateNotificationsForClients = named("acCreateNotificationsForClients");
    BuildNotificationCommands();
    smiAdditional->addSeparator();
    acJTClientDebts = AddDebtorListAction(smiAdditional, this);
    report(prAllClientDebtsNotifications);

    ChooseStornoBill = [this](const QString &ACaption, const QList<TPaymentLinks::TBill> &ABills) -> qint64 {
        TfrmStornoChoice dlg(this, ACaption, ABills);
        return dlg.exec() == QDialog::Accepted ? dlg.BillId() : 0;
    };
}

void TfrmMain::UpdateActions()
{
    if (!acStorno)
        return;
    const bool client = FClientID != 0;
    const bool barCodes = Feature("BAR_CODES");
    Show(acBarCode, barCodes, barCodes && Right("bar_code", avView));
    const bool storno = Feature("STORNO");
    const bool mayStorno = storno && client && Right("storno_bill", avNew);
    Show(acStorno, storno, mayStorno);
    Show(acUnStorno, storno, mayStorno);

    // The registry submenus only carry entries and stay enabled.
    const bool sb = Feature("REGISTER_SB") && Right("reestr_sb", avView);
    Show(smiReestrSB->menuAction(), sb, true);
    const bool sbExports = InstallationIs({"QUILMORA", "KORVALD"});
    Show(acR4_1, sbExports, true);
    Show(acR4_3, sbExports, true);
    Show(smiReestrSB_4_5->menuAction(), ContainerUsed("_imp_r4_5_header"), true);
    Show(smiRegisterCity->menuAction(), Feature("REGISTER_CITY"), true);

    const bool imports = Feature("IMPORT_PAYMENTS");
    Show(acImportPayments, imports, imports && Right("import_payments", avNew));
    Show(acPaymentFiles, imports, imports && Right("payment_files", avView));
    const bool unknown = Feature("UNKNOWN_PAYMENTS");
    Show(acUnknownPaymentDocs, unknown, unknown && Right("unknown_payment_docs", avView));
    const bool fiscal = ContainerUsed("fiscal_docs");
    Show(acFiscalDocs, fiscal, fiscal && Right("fiscal_docs", avView));

    // The report kinds: two only for their installations, the client kinds with a client.
    const bool belvrax = InstallationIs({"BELVRAX"});
    const bool debtsByPeriods = InstallationIs({"MYRTADEL", "KORVALD"});
    Show(ReportAction(prAllPaymentsByPeriods), belvrax, belvrax);
    Show(ReportAction(prAllDebtsByPeriods), debtsByPeriods, debtsByPeriods);
    for (TPosReport k : {prCalls, prZonedCalls, prZonedInet})
        Show(ReportAction(k), true, FClientID > 0);
    Show(acJoper, true, Right("joper", avView));
    Show(acContractInfo, true, FClientID > 0);
    // Shown to those who may export, when reports are linked to it.
    smiExportPayments->menuAction()->setVisible(
        TbvxPermissions::Allow(QStringLiteral("export_payments"), avNew, QString(), false) && !smiExportPayments->isEmpty());

    const bool claims = Feature("CLIENT_CLAIMS");
    const bool notices = Feature("SEND_NOTIFICATIONS");
    const bool mayClaim = claims && Right("client_claims", avNew);
    Show(acClientClaim, claims, mayClaim && client);
    tbxsiCreateClaimsOrNotiications->menuAction()->setVisible(claims || notices);
    Show(acCreateClaimsForClients, claims, mayClaim);
    Show(acCreateAddressesForClients, claims, mayClaim);
    Show(acCreateNotificationsForClients, notices, notices && Right("notifications", avNew));
    Show(acAllClaims, claims, claims);

    const bool debts = Feature("CLIENT_DEBTS");
    Show(acJTClientDebts, debts, debts && Right("jt_client_debts", avView));
    Show(ReportAction(prAllClientDebtsNotifications), debts, debts);
    tbxImport->menuAction()->setVisible(debts);
    Show(acImportClientDebts, debts, debts && Right("import_client_debts", avNew));
    Show(acClientDebtsFiles, debts, debts && Right("client_debts_files", avView));

    // The container viewer and the references are tools of the debug level.
    const bool debug = DM && DM->DebugEnabled();
    acViewDataBase->setVisible(debug);
    acHelp->setVisible(DM && !DM->HelpFile().isEmpty() && QFileInfo::exists(DM->HelpFile()));
    TBXItem45->setVisible(!SupportPageURL().isEmpty());
}

QList<TPaymentLinks::TBill> TfrmMain::StornoCandidates(const QList<TPaymentLinks::TBill> &ABills, qint64 ADocTypeId,
                                                       int ATag)
{
    // Storno takes an invoice that is neither a storno document nor storno-cancelled; the
    // withdrawal a storno-cancelled one whose storno is not fixed.
    QList<TPaymentLinks::TBill> out;
    for (const auto &b : ABills) {
        const bool ok = b.DocTypeId == ADocTypeId
                        && (ATag == 1 ? b.StornoBillId == 0 && !b.Storned() : b.Storned() && !b.StornoFixed());
        if (ok)
            out << b;
    }
    return out;
}

void TfrmMain::StornoExecute(int ATag)
{
    UpdateActions();
    if (!(ATag == 1 ? acStorno : acUnStorno)->isEnabled())
        return;
    TbuDBConnection *db = CurrentDBConnection();
    QList<TPaymentLinks::TBill> bills;
    if (!Guarded(this, [&] {
            const qint64 invoice = TPaymentLinks::DocTypeByCode(db, QStringLiteral("INVOICE"));
            if (invoice == 0)
                throw EbvxException(QStringLiteral("Не найден тип документа %1").arg(QStringLiteral("Счет-фактура")));
            bills = StornoCandidates(TPaymentLinks::Bills(db, FClientID, QDate(), QDate()), invoice, ATag);
        }))
        return;
    const QString caption = ATag == 1 ? QStringLiteral("Выбор документа для сторнирования")
                                      : QStringLiteral("Выбор документа для отмены сторнирования");
    const qint64 bill = ChooseStornoBill(caption, bills);
    if (bill == 0)
        return;
    const QString question = ATag == 1 ? QStringLiteral("Документ будет сторнирован. Продолжить?")
                                       : QStringLiteral("Будет произведена отмена сторнирования документа. Продолжить?");
    if (ConfirmationDlg(this, question, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    if (ATag == 1) {
        QDate day = DateTimeToQDateTime(WorkDate()).date();
        // A cancelled date question is no storno, and says nothing was done.
        // The date question is the documents tab's; its frame is made for it when not shown yet.
        if (!frameBills)
            MakeFinanceFrame(tsClientBills);
        if (!frameBills->AskStornoDate || !frameBills->AskStornoDate(day))
            return;
        if (!Guarded(this, [&] { TPaymentLinks::Storno(db, bill, day); }))
            return;
    } else if (!Guarded(this, [&] { TPaymentLinks::UnStorno(db, bill); })) {
        return;
    }
    BalancesFollow();
}
