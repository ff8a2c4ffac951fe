// The main window of bxTrafora (see the header).
#include "main_window.h"

#include "settings_dialogs.h"

#include "statistics/calls_page.h"
#include "statistics/flow_pages.h"
#include "statistics/grouped_page.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ui/data_module.h"
#include "ui/job_start.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>

TfrmMain::TfrmMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Trafora - BROVIX"));
    resize(1280, 760);
    SetCloseByEscape(false);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    tbiRun = file->addMenu(QStringLiteral("Запуск"));
    tbiRun->setObjectName(QStringLiteral("tbiRun"));
    BuildProgramsMenu(tbiRun);
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("&Выход"));
    exit->setObjectName(QStringLiteral("acExit"));
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    acCalls = new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Звонки"), group);
    acCalls->setObjectName(QStringLiteral("acCalls"));
    acTraffic = new QAction(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Трафик"), group);
    acTraffic->setObjectName(QStringLiteral("acTraffic"));
    acStats = new QAction(style()->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("Статистика"), group);
    acStats->setObjectName(QStringLiteral("acStats"));
    acNetFlow = new QAction(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("NetFlow"), group);
    acNetFlow->setObjectName(QStringLiteral("acNetFlow"));
    acNetFlowRecords = new QAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Записи NetFlow"), group);
    acNetFlowRecords->setObjectName(QStringLiteral("acNetFlowRecords"));
    acRadSessions = new QAction(style()->standardIcon(QStyle::SP_ComputerIcon), QStringLiteral("Сессии RADIUS"), group);
    acRadSessions->setObjectName(QStringLiteral("acRadSessions"));
    for (QAction *a : {acCalls, acTraffic, acStats, acNetFlow, acNetFlowRecords, acRadSessions})
        a->setCheckable(true);
    acCalls->setChecked(true);
    acRefresh = new QAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("&Обновить"), this);
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(Qt::Key_F5);
    connect(acCalls, &QAction::triggered, this, [this] { ShowPage(0); });
    connect(acTraffic, &QAction::triggered, this, [this] { ShowPage(1); });
    connect(acStats, &QAction::triggered, this, [this] { ShowStatsPage(); });
    connect(acNetFlow, &QAction::triggered, this, [this] { ShowNetFlowPage(); });
    connect(acNetFlowRecords, &QAction::triggered, this, [this] { ShowNetFlowRecordsPage(); });
    connect(acRadSessions, &QAction::triggered, this, [this] { ShowRadSessionsPage(); });
    connect(acRefresh, &QAction::triggered, this, [this] {
        if (FStats && pcMain->currentWidget() == FStats)
            FStats->Refresh();
        else if (FNetFlow && pcMain->currentWidget() == FNetFlow)
            FNetFlow->Refresh();
        else if (FNetFlowRecords && pcMain->currentWidget() == FNetFlowRecords)
            FNetFlowRecords->Refresh();
        else if (FRadSessions && pcMain->currentWidget() == FRadSessions)
            FRadSessions->Refresh();
        else if (FActive)
            FActive->Search();
    });

    QMenu *view = menuBar()->addMenu(QStringLiteral("&Вид"));
    // The radio items' data are the format values; gigabytes have no item.
    const auto formats = [&](QMenu *AMenu, const QList<QPair<QString, int>> &AItems, std::function<void(int)> AChoose) {
        auto *g = new QActionGroup(AMenu);
        for (const auto &it : AItems) {
            QAction *a = AMenu->addAction(it.first);
            a->setCheckable(true);
            a->setData(it.second);
            g->addAction(a);
            connect(a, &QAction::triggered, this, [AChoose, v = it.second] { AChoose(v); });
        }
    };
    tbxDurationOutputFormat = view->addMenu(QStringLiteral("Показывать &длительность"));
    tbxDurationOutputFormat->setObjectName(QStringLiteral("tbxDurationOutputFormat"));
    formats(tbxDurationOutputFormat,
            {{QStringLiteral("В секундах (сек)"), 0}, {QStringLiteral("В минутах (мин.дес)"), 3},
             {QStringLiteral("В минутах (мин:сек)"), 1}, {QStringLiteral("В часах (час:мин:сек)"), 2}},
            [this](int V) {
                if (TGlobalConfig *cfg = GlobalConfig())
                    cfg->WriteInteger(SectionName(), QStringLiteral("dur_output_format"), V, 1);
                SetDurationFormat(V);
            });
    tbxVolumeOutputFormat = view->addMenu(QStringLiteral("Показывать &трафик"));
    tbxVolumeOutputFormat->setObjectName(QStringLiteral("tbxVolumeOutputFormat"));
    formats(tbxVolumeOutputFormat,
            {{QStringLiteral("В байтах"), 3}, {QStringLiteral("В килобайтах"), 0}, {QStringLiteral("В мегабайтах"), 1}},
            [this](int V) {
                if (TGlobalConfig *cfg = GlobalConfig())
                    cfg->WriteInteger(SectionName(), QStringLiteral("vol_output_format"), V, 0);
                SetVolumeFormat(V);
            });
    tbxDurationOutputFormat->addSeparator();
    QAction *fmt = tbxDurationOutputFormat->addAction(QStringLiteral("Форматирование"));
    fmt->setObjectName(QStringLiteral("tbiFormattings"));
    connect(fmt, &QAction::triggered, this, [this] { ShowTimeFormats(); });
    QAction *setup = new QAction(QStringLiteral("&Настройки..."), this);
    setup->setObjectName(QStringLiteral("tbxSetUp"));
    connect(setup, &QAction::triggered, this, [this] { ShowSetup(); });
    view->insertAction(tbxDurationOutputFormat->menuAction(), setup);
    view->insertSeparator(tbxDurationOutputFormat->menuAction());
    view->addSeparator();
    view->addAction(acRefresh);

    auto *tb = addToolBar(QStringLiteral("Страницы"));
    tb->setObjectName(QStringLiteral("tbPages"));
    tb->setIconSize(QSize(24, 24));
    tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tb->setMovable(false);
    tb->addAction(acCalls);
    tb->addAction(acTraffic);
    tb->addAction(acStats);
    tb->addAction(acNetFlow);
    tb->addAction(acNetFlowRecords);
    tb->addAction(acRadSessions);
    tb->addSeparator();
    tb->addAction(acRefresh);

    pcMain = new QStackedWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    setCentralWidget(pcMain);
    for (int i = 0; i < 4; ++i)
        if (tbxStatusBar && tbxStatusBar->Panel(i))
            tbxStatusBar->Panel(i)->SetCaption(QString());
    LoadDurationFormats();
    SetVolumeFormat(GlobalReadInteger(SectionName(), QStringLiteral("vol_output_format"), 0));
    ShowPage(0);
}

TfrmMain::~TfrmMain() = default;

TframeCalls *TfrmMain::Page(int AIndex) const { return AIndex >= 0 && AIndex < 2 ? FPages[AIndex] : nullptr; }

void TfrmMain::SetDurationFormat(int AValue)
{
    // A stored value that matches no item changes nothing.
    for (QAction *a : tbxDurationOutputFormat->actions())
        if (a->isCheckable() && a->data().toInt() == AValue) {
            a->setChecked(true);
            FDurationFormat = AValue;
            ApplyFormats();
        }
}

void TfrmMain::SetVolumeFormat(int AValue)
{
    for (QAction *a : tbxVolumeOutputFormat->actions())
        if (a->isCheckable() && a->data().toInt() == AValue) {
            a->setChecked(true);
            FVolumeFormat = AValue;
            ApplyFormats();
        }
}

void TfrmMain::ApplyFormats()
{
    for (TframeCalls *p : FPages)
        if (p)
            p->SetOutputFormat(TDurationOutputFormat(FDurationFormat), TVolumeOutputFormat(FVolumeFormat),
                               FDurFormat[FDurationFormat & 3]);
    if (FStats)
        FStats->SetOutputFormat(TDurationOutputFormat(FDurationFormat), TVolumeOutputFormat(FVolumeFormat),
                                FDurFormat[FDurationFormat & 3]);
}

QString TfrmMain::DurationFormatsSection() const { return SectionName() + QStringLiteral("\\dur_output_format"); }

void TfrmMain::LoadDurationFormats()
{
    for (int i = 0; i < 4; ++i)
        FDurFormat[i] = GlobalReadString(DurationFormatsSection(), QString::number(i),
                                         DefaultDurationText(TDurationOutputFormat(i)));
    SetDurationFormat(GlobalReadInteger(SectionName(), QStringLiteral("dur_output_format"), 1));
    ApplyFormats();
}

bool TfrmMain::ShowSetup()
{
    TfrmSetUp f(this);
    return f.exec() == QDialog::Accepted;
}

bool TfrmMain::ShowTimeFormats()
{
    TfrmTimeFormat f(DurationFormatsSection(), this);
    if (f.exec() != QDialog::Accepted)
        return false;
    LoadDurationFormats();
    return true;
}

TframeCalls *TfrmMain::ShowPage(int AIndex)
{
    if (AIndex < 0 || AIndex > 1)
        return nullptr;
    if (!FPages[AIndex]) {
        FPages[AIndex] = new TframeCalls(AIndex == 0 ? QStringLiteral("T") : QStringLiteral("I"), pcMain);
        pcMain->addWidget(FPages[AIndex]);
        FPages[AIndex]->SetOutputFormat(TDurationOutputFormat(FDurationFormat), TVolumeOutputFormat(FVolumeFormat),
                                        FDurFormat[FDurationFormat & 3]);
        FPages[AIndex]->LoadData();
    }
    pcMain->setCurrentWidget(FPages[AIndex]);
    (AIndex == 0 ? acCalls : acTraffic)->setChecked(true);
    FActive = FPages[AIndex];
    return FActive;
}

TframeStats *TfrmMain::ShowStatsPage()
{
    if (!FStats) {
        FStats = new TframeStats(pcMain);
        pcMain->addWidget(FStats);
        FStats->SetOutputFormat(TDurationOutputFormat(FDurationFormat), TVolumeOutputFormat(FVolumeFormat),
                                FDurFormat[FDurationFormat & 3]);
        FStats->LoadData();
        FStats->LoadState();
    }
    pcMain->setCurrentWidget(FStats);
    acStats->setChecked(true);
    return FStats;
}

TframeStatNetFlow *TfrmMain::ShowNetFlowPage()
{
    if (!FNetFlow) {
        FNetFlow = new TframeStatNetFlow(pcMain);
        pcMain->addWidget(FNetFlow);
        FNetFlow->LoadData();
        FNetFlow->LoadState();
    }
    pcMain->setCurrentWidget(FNetFlow);
    acNetFlow->setChecked(true);
    return FNetFlow;
}

TframeNetFlowRecords *TfrmMain::ShowNetFlowRecordsPage()
{
    if (!FNetFlowRecords) {
        FNetFlowRecords = new TframeNetFlowRecords(pcMain);
        pcMain->addWidget(FNetFlowRecords);
        FNetFlowRecords->LoadData();
    }
    pcMain->setCurrentWidget(FNetFlowRecords);
    acNetFlowRecords->setChecked(true);
    return FNetFlowRecords;
}

TframeRADSessions *TfrmMain::ShowRadSessionsPage()
{
    if (!FRadSessions) {
        FRadSessions = new TframeRADSessions(pcMain);
        pcMain->addWidget(FRadSessions);
        FRadSessions->LoadData();
    }
    pcMain->setCurrentWidget(FRadSessions);
    acRadSessions->setChecked(true);
    return FRadSessions;
}

void TfrmMain::closeEvent(QCloseEvent *AEvent)
{
    if (FStats)
        FStats->SaveState();
    if (FNetFlow)
        FNetFlow->SaveState();
    // Marked records wait for their jobs: the user may start them now.
    for (TframeCalls *p : FPages) {
        if (!p)
            continue;
        const bool internet = p->ServiceClass() == u"I";
        if (p->MarkedUnknowns()
            && MsgConfirm(this, QStringLiteral("Запустить обработку неизвестных по отмеченным записям?"), MB_OKCANCEL) == IDOK) {
            if (TbvxDMHelper::StartJobDialog(this, internet ? QStringLiteral("IUNKNOWN") : QStringLiteral("UNKNOWN"),
                                             QString(), false, 0, QString()) >= 0)
                p->ClearMarks();
        }
        if (p->MarkedRebill()
            && MsgConfirm(this, QStringLiteral("Запустить повторную тарификацию по отмеченным записям?"), MB_OKCANCEL) == IDOK) {
            if (TbvxDMHelper::StartJobDialog(this, internet ? QStringLiteral("IREBILL") : QStringLiteral("REBILL"),
                                             QString(), false, 0, QString()) >= 0)
                p->ClearMarks();
        }
    }
    TswDataFormStatus::closeEvent(AEvent);
}
