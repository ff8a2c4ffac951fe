#include "main_window.h"

#include "data/contact_data.h"

#include "session/permissions.h"
#include "ui/application.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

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
    SetCloseByEscape(false);
    SetupUi();
}

void TfrmContactMain::SetupUi()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    QMenu *run = file->addMenu(QStringLiteral("Запуск"));
    BuildProgramsMenu(run);
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("&Выход"));
    connect(exit, &QAction::triggered, this, Guarded([this](bool) { close(); }));
    QMenu *view = menuBar()->addMenu(QStringLiteral("&Вид"));
    QAction *refresh = view->addAction(QStringLiteral("&Обновить"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    connect(refresh, &QAction::triggered, this, Guarded([this](bool) { RefreshPage(); }));
    QAction *print = view->addAction(QStringLiteral("Версия для печати"));
    print->setCheckable(true);
    connect(print, &QAction::toggled, this, Guarded([this](bool On) {
                PageOptions.PrintVersion = On;
                RefreshPage();
            }));

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Клиент:"), central));
    edSearch = new QLineEdit(central);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("код или название"));
    searchRow->addWidget(edSearch, 1);
    auto *btnSearch = new QPushButton(QStringLiteral("Найти"), central);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    searchRow->addWidget(btnSearch);
    outer->addLayout(searchRow);
    auto *split = new QSplitter(Qt::Horizontal, central);
    lbClients = new QListWidget(split);
    lbClients->setObjectName(QStringLiteral("lbClients"));
    tcPages = new QTabWidget(split);
    tcPages->setObjectName(QStringLiteral("tcPages"));
    htInfo = new QTextBrowser(tcPages);
    htInfo->setObjectName(QStringLiteral("htInfo"));
    // Links are never followed by the viewer itself.
    htInfo->setOpenLinks(false);
    htInfo->setOpenExternalLinks(false);
    tcPages->addTab(htInfo, QStringLiteral("Контактная информация"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({220, 660});
    outer->addWidget(split, 1);
    setCentralWidget(central);
    for (int w : {200, 100, 100})
        tbxStatusBar->AddPanel(w)->SetCaption(QString());

    connect(btnSearch, &QPushButton::clicked, this, Guarded([this](bool) { Search(edSearch->text()); }));
    connect(edSearch, &QLineEdit::returnPressed, this, Guarded([this] { Search(edSearch->text()); }));
    connect(lbClients, &QListWidget::currentRowChanged, this, Guarded([this](int Row) {
                if (Row >= 0)
                    UpdateClient(lbClients->item(Row)->data(Qt::UserRole).toLongLong());
            }));
    connect(htInfo, &QTextBrowser::anchorClicked, this, Guarded([this](const QUrl &Url) { LinkClicked(Url); }));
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
    if (TbvxStatusPanel *p = tbxStatusBar->Panel(0))
        p->SetCaption(QStringLiteral("Найдено: %1").arg(rows.size()));
    if (rows.isEmpty()) {
        UpdateClient(0);
        return;
    }
    lbClients->setCurrentRow(0);
    UpdateClient(rows.first().ClientID);
}

void TfrmContactMain::UpdateClient(qint64 ClientID)
{
    FClientID = ClientID;
    RefreshPage();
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

void TfrmContactMain::LinkClicked(const QUrl &Url)
{
    if (Url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 && OpenUrl())
        OpenUrl()(Url);
}
