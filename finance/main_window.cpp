// The main window of bxPos (see the header).
#include "main_window.h"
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
#include "cashdesk/fiscal_docs.h"
#include "payments/reg_payment.h"

#include "session/session.h"
#include "ui/data_module.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QApplication>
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
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("&Выход"));
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *cash = menuBar()->addMenu(QStringLiteral("&Касса"));
    acBarCodePayment = cash->addAction(QStringLiteral("Оплата по штрих-кодам..."));
    acBarCodePayment->setObjectName(QStringLiteral("acBarCodePayment"));
    connect(acBarCodePayment, &QAction::triggered, this, [this] {
        TfrmBarCode f(CurrentDBConnection(), this);
        f.exec();
        SetClient(FClientID);
    });
    acFiscalDocs = cash->addAction(QStringLiteral("Статус фискализации..."));
    acFiscalDocs->setObjectName(QStringLiteral("acFiscalDocs"));
    connect(acFiscalDocs, &QAction::triggered, this, [this] {
        TframeFiscalDocs *w = ShowFiscalDocs(CurrentDBConnection(), this, 0);
        w->OnGoToPayment = [this](qint64 AClientId, qint64 APaymentDocId) { GoToPayment(AClientId, APaymentDocId); };
    });

    BuildPosReportsMenu(menuBar()->addMenu(QStringLiteral("&Отчёты")), this);
    BuildPaymentFilesMenu(menuBar()->addMenu(QStringLiteral("&Платежи")), this);
    BuildDebtorsMenu(menuBar()->addMenu(QStringLiteral("Д&олжники")), this);
    BuildClaimsMenu(menuBar()->addMenu(QStringLiteral("Обра&щения")), this);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("swSplitter1"));
    auto *left = new QSplitter(Qt::Vertical, split);
    left->setObjectName(QStringLiteral("swSplitter2"));
    auto *pnlClients = new QWidget(left);
    pnlClients->setObjectName(QStringLiteral("pnlClients"));
    auto *lv = new QVBoxLayout(pnlClients);
    lv->setContentsMargins(4, 4, 4, 4);
    auto *sh = new QHBoxLayout;
    edSearch = new QLineEdit(pnlClients);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("Клиент, код или номер счёта"));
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

    tcFrames = new QTabWidget(split);
    tcFrames->setObjectName(QStringLiteral("tcFrames"));
    frameAccounts = new TframeFinanceAccounts(tcFrames);
    tcFrames->addTab(frameAccounts, QStringLiteral("Балансовые счета"));
    framePayments = new TframeClientPayments(tcFrames);
    tcFrames->addTab(framePayments, QStringLiteral("Платежи"));
    frameBills = new TframeClientBills(tcFrames);
    tcFrames->addTab(frameBills, QStringLiteral("Платежные документы (счета)"));
    frameClaims = new TframeClientClaims(tcFrames);
    tcFrames->addTab(frameClaims, QStringLiteral("Обращения"));
    frameAccounts->OnPaid = [this] { BalancesFollow(); };
    frameAccounts->OnClaimsMade = [this] { frameClaims->Refresh(); };
    framePayments->OnChanged = [this] { BalancesFollow(); };
    frameBills->OnChanged = [this] { BalancesFollow(); };
    framePayments->OnGoToAccount = [this](qint64 Id) { GoToAccount(Id); };
    framePayments->OnGoToFiscalDocs = [this](qint64 Id) {
        TframeFiscalDocs *w = ShowFiscalDocs(CurrentDBConnection(), this, Id);
        w->OnGoToPayment = [this](qint64 AClientId, qint64 APaymentDocId) { GoToPayment(AClientId, APaymentDocId); };
    };
    framePayments->frameBills->OnGoToBill = [this](qint64 Id) { GoToBill(Id); };
    frameBills->framePayments->OnGoToPayment = [this](qint64 Id) { GoToPayment(Id); };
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
        FClientName = it ? it->text() : QString();
        SetClient(it ? it->data(Qt::UserRole).toLongLong() : 0);
    });
    for (int i = 0; i < 4; ++i)
        if (tbxStatusBar && tbxStatusBar->Panel(i))
            tbxStatusBar->Panel(i)->SetCaption(QString());
    PrepareTabs();
}

void TfrmMain::PrepareTabs()
{
    // A tab whose records the user may not view is not offered.
    const std::pair<QWidget *, const char *> tabs[] = {
        {frameAccounts, "accounts"}, {framePayments, "payment_docs"}, {frameBills, "bills"}, {frameClaims, "client_claims"}};
    for (const auto &[sheet, object] : tabs)
        tcFrames->setTabVisible(tcFrames->indexOf(sheet),
                                TbvxPermissions::Allow(QString::fromLatin1(object), avView, QString(), true));
}

bool TfrmMain::ActivateTab(QWidget *ASheet)
{
    const int i = tcFrames->indexOf(ASheet);
    if (i < 0 || !tcFrames->isTabVisible(i)) {
        QApplication::beep();
        return false;
    }
    tcFrames->setCurrentIndex(i);
    return true;
}

TfrmMain::~TfrmMain() = default;

int TfrmMain::Search(const QString &AText)
{
    const auto found = TFinanceQueries::FindClients(CurrentDBConnection(), AText);
    {
        const QSignalBlocker block(lstClients);
        lstClients->clear();
        for (const auto &c : found) {
            auto *it = new QListWidgetItem(c.Code.isEmpty() ? c.Name : c.Name + QStringLiteral(" (") + c.Code + u')');
            it->setData(Qt::UserRole, c.Id);
            lstClients->addItem(it);
        }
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
    frameAccounts->UpdateClient(AClientId);
    framePayments->UpdateClient(AClientId);
    frameBills->UpdateClient(AClientId);
    frameClaims->UpdateClient(AClientId);
    frameClientBalance->SetClientID(AClientId);
    PosReportsFollowClient(AClientId, FClientName);
    RefreshCaption();
}

void TfrmMain::RefreshCaption()
{
    if (DM)
        DM->RefreshMainFormCaption();
    if (!FClientName.isEmpty())
        setWindowTitle(QStringLiteral("%1 [%2]").arg(windowTitle(), FClientName));
}

void TfrmMain::BalancesFollow()
{
    // 0 and then the client force the reload of the balances.
    const qint64 id = FClientID;
    frameClientBalance->SetClientID(0);
    frameClientBalance->SetClientID(id);
    frameAccounts->UpdateClient(0);
    frameAccounts->UpdateClient(id);
    // The other side of the links follows as well; each list keeps its current row.
    frameBills->Refresh();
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
    if (!ActivateTab(frameAccounts))
        return false;
    if (!frameAccounts->SelectAccount(AAccountId)) {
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
    if (!ActivateTab(framePayments))
        return false;
    // A payment the client does not have leaves the tab without a current row, and the window
    // where it is: there is no document to show instead.
    if (!framePayments->GoToPayment(APaymentDocId))
        return false;
    framePayments->grid->setFocus();
    return true;
}

bool TfrmMain::GoToPayment(qint64 AClientId, qint64 APaymentDocId)
{
    return GoToClient(AClientId) && GoToPayment(APaymentDocId);
}

bool TfrmMain::GoToBill(qint64 ABillId)
{
    if (!ActivateTab(frameBills))
        return false;
    if (!frameBills->GoToBill(ABillId))
        return false;
    frameBills->grid->setFocus();
    return true;
}

bool TfrmMain::GoToBill(qint64 AClientId, qint64 ABillId)
{
    return GoToClient(AClientId) && GoToBill(ABillId);
}
