// The main window of bxBill (see the header).
#include "main_window.h"

#include "setup_dialog.h"

#include "bills/bills_list.h"
#include "bills/bills_search_params.h"

#include "base/global_config.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("frmMain");
}

TfrmMain::TfrmMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Bill - BROVIX"));
    resize(1200, 720);
    SetCloseByEscape(false);

    swSplitter = new QSplitter(Qt::Horizontal, this);
    swSplitter->setObjectName(QStringLiteral("swSplitter"));
    pnlSearchParams = new QWidget(swSplitter);
    pnlSearchParams->setObjectName(QStringLiteral("pnlSearchParams"));
    pnlSearchParams->setMinimumWidth(321);
    auto *lv = new QVBoxLayout(pnlSearchParams);
    lv->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(pnlSearchParams);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frameBillsSearchParams = new TframeBillsSearchParams(scroll);
    scroll->setWidget(frameBillsSearchParams);
    lv->addWidget(scroll, 1);
    auto *bottom = new QWidget(pnlSearchParams);
    bottom->setObjectName(QStringLiteral("pnlLeftBottom"));
    auto *bl = new QVBoxLayout(bottom);
    chkAppendResult = new QCheckBox(QStringLiteral("Не очищать результат"), bottom);
    chkAppendResult->setObjectName(QStringLiteral("chkAppendResult"));
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), bottom);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    bl->addWidget(chkAppendResult);
    bl->addWidget(btnRefresh);
    lv->addWidget(bottom);
    frameBills = new TframeBillsList(swSplitter);
    swSplitter->addWidget(pnlSearchParams);
    swSplitter->addWidget(frameBills);
    swSplitter->setStretchFactor(1, 1);
    setCentralWidget(swSplitter);

    acRefresh = new QAction(QStringLiteral("&Обновить"), this);
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acAppendResult = new QAction(QStringLiteral("Не очищать результат"), this);
    acAppendResult->setCheckable(true);
    acShowQuery = new QAction(QStringLiteral("Поиск"), this);
    acShowQuery->setShortcut(QKeySequence(Qt::Key_F2));
    acShowQuery->setToolTip(QStringLiteral("Показать/скрыть панель запроса"));
    acShowQuery->setCheckable(true);
    acShowQuery->setChecked(true);
    acResetFilter = new QAction(QStringLiteral("&Сбросить фильтр"), this);
    acSetup = new QAction(QStringLiteral("&Настройки..."), this);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    tbiRun = file->addMenu(QStringLiteral("Запуск"));
    tbiRun->setObjectName(QStringLiteral("tbiRun"));
    BuildProgramsMenu(tbiRun);
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("Выход"));
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu *view = menuBar()->addMenu(QStringLiteral("&Вид"));
    view->addAction(acShowQuery);
    view->addAction(acResetFilter);
    view->addSeparator();
    view->addAction(acSetup);
    view->addSeparator();
    view->addAction(acRefresh);
    QMenu *docs = menuBar()->addMenu(QStringLiteral("&Документы"));
    QToolBar *tools = addToolBar(QStringLiteral("Документы"));
    tools->setObjectName(QStringLiteral("tbMain"));
    tools->addAction(acShowQuery);
    tools->addAction(acRefresh);
    tools->addSeparator();
    for (QAction *a : {frameBills->acTotal, frameBills->acEntries, frameBills->acContractInfo2, frameBills->acRefBills}) {
        docs->addAction(a);
        tools->addAction(a);
    }

    connect(acShowQuery, &QAction::toggled, pnlSearchParams, &QWidget::setVisible);
    connect(chkAppendResult, &QCheckBox::toggled, acAppendResult, &QAction::setChecked);
    connect(acAppendResult, &QAction::toggled, chkAppendResult, &QCheckBox::setChecked);
    const auto refresh = [this] { DeliverCatchingExceptions([this] { return ReselectBills() >= 0; }); };
    connect(acRefresh, &QAction::triggered, this, refresh);
    connect(btnRefresh, &QPushButton::clicked, this, refresh);
    connect(acResetFilter, &QAction::triggered, this, [this] { frameBillsSearchParams->ResetFilter(true); });
    connect(acSetup, &QAction::triggered, this, &TfrmMain::Setup);
    connect(frameBills, &TframeBillsList::SelectionChanged, this, [this] {
        if (tbxStatusBar && tbxStatusBar->Panel(4))
            tbxStatusBar->Panel(4)->SetCaption(QStringLiteral("Выделено: %1").arg(frameBills->SelectedBills().size()));
    });

    for (int i = 0; i < 4; ++i)
        if (tbxStatusBar && tbxStatusBar->Panel(i))
            tbxStatusBar->Panel(i)->SetCaption(QString());

    // Layout of the last run.
    const int width = GlobalConfig() ? GlobalConfig()->ReadInteger(kSection, QStringLiteral("swSplitter"), 360) : 360;
    swSplitter->setSizes({width, 1200 - width});
    frameBillsSearchParams->LoadState();
    ApplySettings();
}

TfrmMain::~TfrmMain()
{
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteInteger(kSection, QStringLiteral("swSplitter"), swSplitter->sizes().value(0));
        frameBillsSearchParams->SaveState();
    }
}

int TfrmMain::ReselectBills()
{
    const int found =
        frameBills->Search(frameBillsSearchParams->Params(), chkAppendResult->isChecked(),
                           frameBillsSearchParams->UncheckedStateCodes());
    if (tbxStatusBar && tbxStatusBar->Panel(0))
        tbxStatusBar->Panel(0)->SetCaption(QStringLiteral("Найдено документов: %1, в списке: %2")
                                               .arg(found)
                                               .arg(frameBills->ShownIds().size()));
    return found;
}

void TfrmMain::ApplySettings()
{
    frameBills->ApplySettings(GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("show_empty_bills"), 0) != 0,
                              GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("show_empty_entries"), 0) != 0);
}

bool TfrmMain::Setup()
{
    TfrmSetup d(this);
    if (d.exec() != QDialog::Accepted)
        return false;
    ApplySettings();
    return true;
}
