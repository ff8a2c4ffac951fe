// The billing job console and the job state window (see the header).
#include "billing/job_console.h"

#include "billing/job_params.h"
#include "billing/data/job_param_routines.h"
#include "billing/recalc_charges.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/job_start.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

namespace {

// A base-library Exception yields its own Message(); anything else derived from std::exception
// falls back to what(), decoded with the system's 8-bit encoding. The dynamic_cast gives null
// rather than throwing when the type does not match.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The users' saved settings of the console live under this section.
const QString kSection = QStringLiteral("TframeStartBilling2");

// Every check here is on the right's object "jt_codes". AContext narrows it to one job: Accept
// passes the job's code, while UpdateActions passes none.
bool Allowed(TAllowVerb AVerb, const QString &AContext = QString())
{
    return TbvxPermissions::Allow(QStringLiteral("jt_codes"), AVerb, AContext, true);
}

QString OrSpace(const QString &S) { return S.isEmpty() ? QStringLiteral(" ") : S; }

} // namespace

// The window is built empty: Preload has to be called before it is shown. The single Cancel
// button, captioned as "close", ends the dialog through rejected, so its result carries no
// decision.
TfrmJobState::TfrmJobState(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmJobState2"));
    setWindowTitle(QStringLiteral("Состояние задания"));
    resize(520, 560);
    auto *l = new QVBoxLayout(this);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setColumnCount(2);
    vstData->setHeaderHidden(true);
    l->addWidget(vstData, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Закрыть"));
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(box);
}

// Writes a snapshot of ARow as two groups, the job's definition and its current state. Nothing is
// read from the database here and ARow is not kept, so an open window does not follow later
// changes of the job.
void TfrmJobState::Preload(const TJobRow &ARow)
{
    vstData->clear();
    // The item is created with vstData as parent, so the tree owns it and the clear() above
    // deletes the groups of an earlier call. AInfo tints the definition rows with the tooltip
    // colour, which sets them apart from the state rows.
    const auto group = [this](const QString &ACaption, bool AInfo) {
        auto *g = new QTreeWidgetItem(vstData, {ACaption});
        QFont f = g->font(0);
        f.setBold(true);
        g->setFont(0, f);
        if (AInfo)
            g->setBackground(0, QApplication::palette().toolTipBase());
        return g;
    };
    // The background belongs to a cell, not to a row, so both columns are coloured one by one.
    const auto line = [](QTreeWidgetItem *G, const QString &ACaption, const QString &AValue, bool AInfo) {
        auto *i = new QTreeWidgetItem(G, {ACaption, OrSpace(AValue)});
        if (AInfo) {
            i->setBackground(0, QApplication::palette().toolTipBase());
            i->setBackground(1, QApplication::palette().toolTipBase());
        }
    };
    QTreeWidgetItem *job = group(QStringLiteral("Информация о задании"), true);
    line(job, QStringLiteral("Код"), ARow.Code, true);
    line(job, QStringLiteral("Модуль"), ARow.Name, true);
    line(job, QStringLiteral("Категория"), ARow.Category, true);
    line(job, QStringLiteral("Примечание"), ARow.Remark, true);
    line(job, QStringLiteral("Тип"), JobTypeName(ARow.JobType), true);
    line(job, QStringLiteral("Период запуска, мин"), QString::number(ARow.Period), true);
    line(job, QStringLiteral("Разрешено"), ARow.Enabled ? QStringLiteral("Да") : QStringLiteral("Нет"), true);
    // The table name is shown only for a job that has a queue; otherwise the value is blank
    // whatever TableName holds.
    line(job, QStringLiteral("Очередь заданий"), ARow.HasQueue ? ARow.TableName : QString(), true);
    QTreeWidgetItem *state = group(QStringLiteral("Состояние задания"), false);
    line(state, QStringLiteral("Состояние"), JobStateName(ARow.State), false);
    line(state, QStringLiteral("Примечание"), JobStatusText(ARow), false);
    // One number serves two meanings: in state 2 it is the time worked, in other states the time
    // left to the start. The sign is dropped, so -90 and 90 both go to FormatSeconds as 90 and the
    // caption alone tells them apart. Without HasRemains the value stays blank rather than showing
    // zero.
    line(state, ARow.State == 2 ? QStringLiteral("Время работы") : QStringLiteral("Осталось до запуска"),
         ARow.HasRemains ? FormatSeconds(std::llabs(ARow.Remains)) : QString(), false);
    line(state, QStringLiteral("Компания"), ARow.CompanyName, false);
    line(state, QStringLiteral("Следующий запуск"), ARow.NextDate, false);
    line(state, QStringLiteral("Последний запуск"), ARow.StartDt, false);
    line(state, QStringLiteral("Последний останов"), ARow.StopDt, false);
    line(state, QStringLiteral("Сбоев при запуске"), QString::number(ARow.Failures), false);
    line(state, QStringLiteral("Записей к обработке"), QString::number(ARow.TotalRec), false);
    line(state, QStringLiteral("Обработано записей"), QString::number(ARow.ProcessedRec), false);
    line(state, QStringLiteral("Ошибочных записей"), QString::number(ARow.ErrRec), false);
    line(state, QStringLiteral("Ошибка"), ARow.Error, false);
    vstData->expandAll();
    vstData->resizeColumnToContents(0);
}

// A hook for the dialog that marks the clients to notify. It starts empty, and ShowNotifyClients
// then answers mrCancel, so nothing is queued. An installed function has to return mrOk for a
// confirmed choice.
std::function<int(QWidget *Owner, TbuDBConnection *ADB)> NotifyClientsDialog;

// Builds the actions first, then the filter bar, the tree and the remark pane, and last the
// replaceable steps StartJob goes through. No database is touched here: FDB arrives with Setup,
// which makes the first read.
TframeJobConsole::TframeJobConsole(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameStartBilling2"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    tbMain = new QToolBar(this);
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each action is a child of the frame and lives as long as it does, whichever toolbars or
    // menus it is added to. The hint serves both as tooltip and as status bar text.
    const auto action = [this](const char *AName, const QString &ACaption, const QString &AHint) {
        auto *a = new QAction(ACaption, this);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint);
        a->setStatusTip(AHint);
        return a;
    };
    acJobStart = action("acJobStart", QStringLiteral("Запустить"), QStringLiteral("Запустить процесс"));
    acJobStop = action("acJobStop", QStringLiteral("Остановить"), QStringLiteral("Остановить процесс"));
    acJobTableClear = action("acJobTableClear", QStringLiteral("Очистить"), QStringLiteral("Очистить очередь заданий"));
    acJobTableView = action("acJobTableView", QStringLiteral("Просмотреть"), QStringLiteral("Просмотреть очередь заданий"));
    acJobInfo = action("acJobInfo", QStringLiteral("Подробно о задании..."), QStringLiteral("Подробное описание состояния задания"));
    acJobInfoRefresh = action("acJobInfoRefresh", QStringLiteral("Обновить задание"),
                              QStringLiteral("Обновить информацию по выделенному заданию"));
    acRefresh = action("acRefresh", QStringLiteral("Обновить"), QStringLiteral("Обновить информацию"));
    acJobBreak = action("acJobBreak", QStringLiteral("Послать сигнал прерывания"),
                        QStringLiteral("Послать сигнал прерывания задания, не запущенного стандартным методом"));
    tbMain->addAction(acJobStart);
    tbMain->addAction(acJobStop);
    tbMain->addSeparator();
    tbMain->addAction(acJobTableView);
    tbMain->addSeparator();
    tbMain->addAction(acJobInfoRefresh);
    tbMain->addSeparator();
    tbMain->addAction(acJobTableClear);
    // The server's job processing: its state for everyone who reads it, switched by the schema's
    // owner or a user with the right on "JOB_PROCESSING"; its separators go with it.
    acJobQueueProcesses = action("acJobQueueProcesses", QStringLiteral("Обработка Oracle-заданий включена"), QString());
    // Hidden until RefreshSwitch has managed to read the server's setting.
    acJobQueueProcesses->setVisible(false);
    FSwitchSeparators = {tbMain->addSeparator(), tbMain->addSeparator()};
    for (QAction *a : FSwitchSeparators)
        a->setVisible(false);
    tbMain->addAction(acJobQueueProcesses);
    connect(acJobQueueProcesses, &QAction::triggered, this, &TframeJobConsole::SwitchJobProcessing);
    l->addWidget(tbMain);

    auto *tbFilter = new QToolBar(this);
    tbFilter->setObjectName(QStringLiteral("tbFilter"));
    tbFilter->addWidget(new QLabel(QStringLiteral("Тип: "), tbFilter));
    cbJtType = new QComboBox(tbFilter);
    cbJtType->setObjectName(QStringLiteral("cbJtType"));
    // The item's data is the value compared with the row, and -1 means no filtering, because
    // Accept tests only values from 0 up. The same convention holds for the state filter below.
    cbJtType->addItem(QStringLiteral("( все )"), -1);
    cbJtType->addItem(JobTypeName(0), 0);
    cbJtType->addItem(JobTypeName(1), 1);
    tbFilter->addWidget(cbJtType);
    tbFilter->addSeparator();
    tbFilter->addWidget(new QLabel(QStringLiteral("Состояние: "), tbFilter));
    cbJtState = new QComboBox(tbFilter);
    cbJtState->setObjectName(QStringLiteral("cbJtState"));
    cbJtState->addItem(QStringLiteral("( все )"), -1);
    // States 0 to 2 are the known ones; UpdateActions uses the same range. A row with another
    // state passes only while the filter stands at "all".
    for (int s = 0; s <= 2; ++s)
        cbJtState->addItem(JobStateName(s), s);
    tbFilter->addWidget(cbJtState);
    tbFilter->addSeparator();
    cbCheckJobCount = new QCheckBox(QStringLiteral("Проверять количество заданий"), tbFilter);
    cbCheckJobCount->setObjectName(QStringLiteral("cbCheckJobCount"));
    tbFilter->addWidget(cbCheckJobCount);
    l->addWidget(tbFilter);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("swSplitter1"));
    tvJobs = new QTreeWidget(split);
    tvJobs->setObjectName(QStringLiteral("vstData"));
    // The order of the captions has to agree with the column indexes SetRowItem writes to.
    tvJobs->setHeaderLabels({QStringLiteral("Модуль"), QStringLiteral("Состояние"), QStringLiteral("Примечание"),
                             QStringLiteral("Заданий"), QStringLiteral("Компания")});
    tvJobs->setRootIsDecorated(true);
    // With this policy the context menu is made of the widget's own actions, in the order they are
    // added below. These are the same objects as on the toolbar, so UpdateActions switches both
    // places at once.
    tvJobs->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction *a : {acJobStart, acJobStop, acJobInfo, acJobTableView, acJobInfoRefresh, acJobTableClear})
        tvJobs->addAction(a);
    auto *sep = new QAction(this);
    sep->setSeparator(true);
    tvJobs->addAction(sep);
    tvJobs->addAction(acJobBreak);
    memInfo = new QPlainTextEdit(split);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    split->addWidget(tvJobs);
    split->addWidget(memInfo);
    split->setStretchFactor(0, 5);
    split->setStretchFactor(1, 1);
    l->addWidget(split, 1);

    // The saved value is set before toggled is connected, so restoring it does not write it back
    // to the settings.
    cbCheckJobCount->setChecked(GlobalReadBoolean(kSection, QStringLiteral("cbCheckJobCount"), false));
    connect(cbCheckJobCount, &QCheckBox::toggled, this,
            [](bool On) {
                if (TGlobalConfig *c = GlobalConfig())
                    c->WriteBoolean(kSection, QStringLiteral("cbCheckJobCount"), On);
            });
    // A filter re-filters the rows read; nothing is read again.
    connect(cbJtType, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
    connect(cbJtState, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
    // The remark pane and the enabled actions follow the current row through this signal. Fill
    // blocks the signal and calls FocusChanged itself.
    connect(tvJobs, &QTreeWidget::currentItemChanged, this, [this] { FocusChanged(); });
    // acJobInfo is enabled only while a job row is current, so a double click on a category opens
    // no window.
    connect(tvJobs, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acJobInfo->isEnabled())
            ShowInfo();
    });
    connect(acJobStart, &QAction::triggered, this, &TframeJobConsole::StartJob);
    connect(acJobStop, &QAction::triggered, this, &TframeJobConsole::StopJob);
    connect(acJobTableClear, &QAction::triggered, this, &TframeJobConsole::ClearQueue);
    connect(acJobTableView, &QAction::triggered, this, &TframeJobConsole::ViewQueue);
    connect(acJobInfo, &QAction::triggered, this, &TframeJobConsole::ShowInfo);
    connect(acJobInfoRefresh, &QAction::triggered, this, &TframeJobConsole::RefreshCurrent);
    connect(acRefresh, &QAction::triggered, this, &TframeJobConsole::Refresh);
    connect(acJobBreak, &QAction::triggered, this, &TframeJobConsole::SendBreak);

    // StartJob takes the result as "started": a dialog result of 0 or more counts as a start, a
    // negative one as declined.
    AskAndStart = [](QWidget *Owner, const TJobRow &Row, bool AutoStart) {
        return TbvxDMHelper::StartJobDialog(Owner, Row.Code, QString(), AutoStart, qint32(Row.CompanyId), QString())
            >= 0;
    };
    // Answers 0 when the user backed out and nothing may start, 1 when the parameters are settled,
    // and -1 when the job has no parameter dialog and can go straight to the start question. With
    // 1 it may also set Unqueue, which takes back what was queued if the start is then declined.
    OpenJobParams = [this](QWidget *Owner, const TJobRow &Row, bool &AutoStart, std::function<void()> &Unqueue) {
        std::shared_ptr<TfrmJobParamsBase> d;
        TfrmDelCallsByFiles *byFiles = nullptr;
        if (Row.Code == u"DEL_CALLS" || Row.Code == u"DEL_I_CALLS") {
            const int mode = AskDelCallsMode(Owner);
            if (mode < 0)
                return 0;
            // Deletion by files has its own dialog, filled with the files and dates of the last
            // accepted run. In any other mode d stays empty and the job's usual dialog is created
            // further down.
            if (mode == TfrmJTDelCallsOptions::dcmByFiles) {
                byFiles = new TfrmDelCallsByFiles(Owner, FDB);
                byFiles->ServiceClass = Row.Code == u"DEL_CALLS" ? QStringLiteral("T") : QStringLiteral("I");
                byFiles->Files = FFiles;
                byFiles->FilesBeginDt = FFilesBeginDt;
                byFiles->FilesEndDt = FFilesEndDt;
                // From here d owns the dialog; byFiles only looks at it, to read the choices back
                // after it is accepted.
                d.reset(byFiles);
            }
        }
        if (Row.Code == u"NOTIFY_CLIENTS") {
            // The job has no user of its own: what this user marked and confirmed is queued
            // under his id, and the job sends exactly that. The start is offered either way.
            if (ShowNotifyClients(Owner) == mrOk && QueueNotifyClients(FDB) > 0)
                Unqueue = [db = FDB] { UnqueueNotifyClients(db); };
            // The function still answers 1 after a cancelled choice, but Unqueue is then empty, so
            // a declined start has nothing to take back.
            AutoStart = false;
            return 1;
        }
        if (Row.Code == u"RPERIODIC_SRV" || Row.Code == u"RPERIODIC_SERVICES") {
            // The recount of services' periodic charges: the dialog queues and commits the rows
            // the job works; a Cancel or a declined check queues nothing and starts nothing.
            TfrmRPeriodicServices r(Owner);
            r.Setup(FDB);
            if (ExecParams(&r) != QDialog::Accepted || !r.Done)
                return 0;
            // Unqueue is left unset: rows the dialog has committed stay in the queue when the
            // start is declined.
            AutoStart = false;
            return 1;
        }
        if (!d)
            d.reset(CreateJobParamsDialog(Owner, FDB, Row.Code));
        if (!d)
            return -1;
        // The dialog needs the job and company before it is executed. _StartJob is cleared so that
        // a true value afterwards can only have come from the dialog.
        d->_JobName = Row.Code;
        d->_JobTitle = Row.Name;
        d->CompanyId = Row.CompanyId;
        d->_StartJob = false;
        if (ExecParams(d.get()) != QDialog::Accepted)
            return 0;
        // The choices are remembered only after an accepted dialog; a cancelled one leaves the
        // previous files and dates in place. The dates also outlive the frame through the
        // settings, the file list does not.
        if (byFiles) {
            FFiles = byFiles->Files;
            FFilesBeginDt = byFiles->FilesBeginDt;
            FFilesEndDt = byFiles->FilesEndDt;
        }
        AutoStart = d->_StartJob;
        // The lambda holds a copy of the shared pointer, which keeps the closed dialog alive until
        // StartJob drops the function. Unqueue relies on what the dialog still knows about its
        // queued records.
        Unqueue = [d] { d->Unqueue(); };
        return 1;
    };
    ExecParams = [](QDialog *D) { return D->exec(); };
    ShowNotifyClients = [this](QWidget *Owner) { return NotifyClientsDialog ? NotifyClientsDialog(Owner, FDB) : int(mrCancel); };
    // A cancelled choice becomes -1, which the caller tells from the modes by its sign.
    AskDelCallsMode = [](QWidget *Owner) {
        TfrmJTDelCallsOptions d(Owner);
        return d.exec() == QDialog::Accepted ? int(d.Mode()) : -1;
    };
    // The superuser test comes first and guards against a missing connection; otherwise the right
    // to edit "JOB_PROCESSING" decides.
    MaySwitchProcessing = [] {
        return (CurrentConnection() && CurrentConnection()->IsSuperUser())
               || TbvxPermissions::Allow(QStringLiteral("JOB_PROCESSING"), avEdit, QString(), false);
    };
    ShowDialog = [](QDialog *D) { D->exec(); };
    // A missing or unreadable setting gives an invalid QDateTime rather than an error.
    const auto readDt = [](const char *AKey) {
        const QString v = GlobalReadString(kSection, QString::fromLatin1(AKey), QString());
        return QDateTime::fromString(v, Qt::ISODate);
    };
    FFilesBeginDt = readDt("files_begin_dt");
    FFilesEndDt = readDt("files_end_dt");
    // With no current job yet, this turns the job actions off until a row is selected.
    UpdateActions();
}

// An invalid date is written as an empty string, which the constructor reads back as an invalid
// date, so "not set" survives the round trip.
TframeJobConsole::~TframeJobConsole()
{
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteString(kSection, QStringLiteral("files_begin_dt"), FFilesBeginDt.toString(Qt::ISODate));
        c->WriteString(kSection, QStringLiteral("files_end_dt"), FFilesEndDt.toString(Qt::ISODate));
    }
}

// FSwitchHidden works as a latch: a failed read sets it, and later calls then skip the query and
// just keep the switch and its separators out of sight. A failure here does not stop the refresh
// of the jobs.
void TframeJobConsole::RefreshSwitch()
{
    if (!FSwitchHidden && !FDB)
        FSwitchHidden = true;
    if (!FSwitchHidden) {
        try {
            // The number of the server's job processes: the jobs its runner has switched on.
            const qint64 n = JobProcessingCount(FDB);
            // SwitchJobProcessing takes this count as the state to reverse, so it has to be stored
            // together with the caption the user sees.
            acJobQueueProcesses->setData(n);
            acJobQueueProcesses->setToolTip(QStringLiteral("Системный параметр 'job_queue_processes' равен %1").arg(n));
            acJobQueueProcesses->setText(n > 0 ? QStringLiteral("Обработка Oracle-заданий включена")
                                               : QStringLiteral("Включить обработку Oracle-заданий"));
            acJobQueueProcesses->setEnabled(MaySwitchProcessing && MaySwitchProcessing());
            acJobQueueProcesses->setIcon(QApplication::style()->standardIcon(n > 0 ? QStyle::SP_MediaPause
                                                                                   : QStyle::SP_MediaPlay));
        } catch (const std::exception &) {
            // No right to read it: the switch is not offered.
            FSwitchHidden = true;
        }
    }
    acJobQueueProcesses->setVisible(!FSwitchHidden);
    for (QAction *a : FSwitchSeparators)
        a->setVisible(!FSwitchHidden);
}

// The permission is asked again at the click, as it may differ from the one that enabled the
// action.
void TframeJobConsole::SwitchJobProcessing()
{
    if (FSwitchHidden || !FDB || !MaySwitchProcessing || !MaySwitchProcessing())
        return;
    try {
        // The new state is the opposite of the last count read: 4 gives false and switches
        // processing off, 0 gives true and switches it on.
        SetJobProcessing(FDB, acJobQueueProcesses->data().toLongLong() <= 0);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // Done after a failure too, so that the caption and the stored count come from the server and
    // not from what was attempted.
    Refresh();
}

// Arms FFirstRefresh again for the new connection, so its first read also goes without the queue
// sizes, even with the box checked.
void TframeJobConsole::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    FFirstRefresh = true;
    Refresh();
}

void TframeJobConsole::Refresh()
{
    if (!FDB)
        return;
    // CurrentJob points into FRows, which is replaced below, so the code and company are copied
    // out first. They are also what finds the job again in the rebuilt tree.
    const TJobRow *cur = CurrentJob();
    const QString code = cur ? cur->Code : QString();
    const qint64 company = cur ? cur->CompanyId : 0;
    RefreshSwitch();
    // The first read after loading never asks for the queue sizes.
    if (JobRowsReadable(FDB)) {
        FRows = LoadJobs(FDB, !FFirstRefresh && cbCheckJobCount->isChecked());
    } else {
        // The old rows are dropped, so Fill leaves an empty tree instead of jobs that can no
        // longer be checked.
        FRows.clear();
        MsgWarning(this, QStringLiteral("Не установлен fix %1. Либо нет необходимых прав на объект базы данных jt_status_view.")
                             .arg(337));
    }
    FFirstRefresh = false;
    Fill();
    // If the job has gone or is filtered out, nothing is selected and the actions stay off.
    if (!code.isEmpty())
        SelectJob(code, company);
}

// Reads one job again and replaces its row and its tree item in place, keeping the selection and
// the expanded groups. The filters are not applied again: with the filter at state 0, a job that
// has just gone to state 2 stays visible until the next Fill.
void TframeJobConsole::RefreshCurrent()
{
    const TJobRow *cur = CurrentJob();
    if (!cur || !FDB) {
        QApplication::beep();
        return;
    }
    const QString code = cur->Code;
    const qint64 company = cur->CompanyId;
    // An empty answer means the job was not found; the old row and item are then left as they are.
    const QList<TJobRow> fresh = LoadJobs(FDB, cbCheckJobCount->isChecked(), code, company);
    for (TJobRow &r : FRows)
        if (r.Code == code && r.CompanyId == company && !fresh.isEmpty())
            r = fresh.first();
    if (QTreeWidgetItem *it = JobItem(code, company); it && !fresh.isEmpty())
        SetRowItem(it, fresh.first());
    FocusChanged();
}

// The filters run first and the right to view this job's code last, so rights are asked only for
// rows that pass both. With type 1 and state -1, a row of type 0 is refused at once and a row of
// type 1 passes in any state.
bool TframeJobConsole::Accept(const TJobRow &ARow) const
{
    const int type = cbJtType->currentData().toInt(), state = cbJtState->currentData().toInt();
    if (type >= 0 && ARow.JobType != type)
        return false;
    if (state >= 0 && ARow.State != state)
        return false;
    return Allowed(avView, ARow.Code);
}

void TframeJobConsole::SetRowItem(QTreeWidgetItem *AItem, const TJobRow &ARow)
{
    AItem->setText(colName, ARow.Name);
    AItem->setText(colState, JobStateName(ARow.State));
    AItem->setText(colStatus, JobStatusText(ARow));
    AItem->setText(colCount, ARow.JobCount);
    AItem->setText(colCompany, ARow.CompanyName);
    // Code and company together identify a job, since the code alone may repeat between companies.
    // CurrentJob and JobItem find rows and items by this pair.
    AItem->setData(colName, Qt::UserRole, ARow.Code);
    AItem->setData(colName, Qt::UserRole + 1, ARow.CompanyId);
    AItem->setIcon(colName, QApplication::style()->standardIcon(ARow.JobType > 0 ? QStyle::SP_BrowserReload
                                                                                  : QStyle::SP_MediaPlay));
}

void TframeJobConsole::Fill()
{
    // Clearing and refilling the tree would otherwise report changes of the current item while it
    // is half built. The explicit FocusChanged at the end makes up for the blocked signals.
    const QSignalBlocker block(tvJobs);
    tvJobs->clear();
    QTreeWidgetItem *group = nullptr;
    QString groupName;
    for (const TJobRow &r : FRows) {
        if (!Accept(r))
            continue;
        // A group opens whenever the category differs from the previous accepted row's, so FRows
        // has to arrive ordered by category: A, A, B, A would give three groups, with A twice. A
        // category whose rows are all refused gets no heading.
        if (!group || groupName != r.Category) {
            groupName = r.Category;
            group = new QTreeWidgetItem(tvJobs, {r.Category});
            QFont f = group->font(0);
            f.setBold(true);
            group->setFont(0, f);
            // Only category items carry this role; FocusChanged shows it when a heading is
            // current.
            group->setData(colName, Qt::UserRole + 2, r.CategoryRemark);
            group->setFirstColumnSpanned(true);
        }
        SetRowItem(new QTreeWidgetItem(group), r);
    }
    tvJobs->expandAll();
    tvJobs->resizeColumnToContents(colName);
    tvJobs->resizeColumnToContents(colState);
    tvJobs->resizeColumnToContents(colStatus);
    FocusChanged();
}

// Null when nothing is current or a category heading is, as only job items have a parent. The
// pointer goes into FRows and holds until the rows are loaded again.
const TJobRow *TframeJobConsole::CurrentJob() const
{
    QTreeWidgetItem *it = tvJobs->currentItem();
    if (!it || !it->parent())
        return nullptr;
    const QString code = it->data(colName, Qt::UserRole).toString();
    const qint64 company = it->data(colName, Qt::UserRole + 1).toLongLong();
    for (const TJobRow &r : FRows)
        if (r.Code == code && r.CompanyId == company)
            return &r;
    return nullptr;
}

// Searches the tree, not FRows, so a loaded job that is filtered out gives null.
QTreeWidgetItem *TframeJobConsole::JobItem(const QString &ACode, qint64 ACompanyId) const
{
    for (int g = 0; g < tvJobs->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = tvJobs->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *it = group->child(i);
            if (it->data(colName, Qt::UserRole).toString() == ACode
                && it->data(colName, Qt::UserRole + 1).toLongLong() == ACompanyId)
                return it;
        }
    }
    return nullptr;
}

bool TframeJobConsole::SelectJob(const QString &ACode, qint64 ACompanyId)
{
    QTreeWidgetItem *it = JobItem(ACode, ACompanyId);
    if (it)
        tvJobs->setCurrentItem(it);
    return it;
}

// Shows the job's remark or, on a heading, the category's, and leaves the pane empty when nothing
// is current.
void TframeJobConsole::FocusChanged()
{
    memInfo->clear();
    if (const TJobRow *r = CurrentJob())
        memInfo->setPlainText(r->Remark);
    else if (QTreeWidgetItem *it = tvJobs->currentItem())
        memInfo->setPlainText(it->data(colName, Qt::UserRole + 2).toString());
    UpdateActions();
}

void TframeJobConsole::UpdateActions()
{
    const TJobRow *r = CurrentJob();
    // Also guards the lines below: r is read there only after known has proved true. A job in an
    // unknown state can still be viewed and refreshed, but not started, stopped or have its queue
    // touched.
    const bool known = r && r->State >= 0 && r->State <= 2;
    acJobStart->setEnabled(known && r->State == 0 && Allowed(avNew));
    acJobStop->setEnabled(known && r->State != 0 && Allowed(avNew));
    acJobTableClear->setEnabled(known && r->HasQueue && Allowed(avDelete));
    acJobTableView->setEnabled(known && r->HasQueue && Allowed(avView));
    // Offered in state 0, where "stop" is not: the signal is meant for a run that was not launched
    // in the standard way and so does not show in the state.
    acJobBreak->setEnabled(known && r->State == 0 && Allowed(avNew));
    acJobInfo->setEnabled(r);
    acJobInfoRefresh->setEnabled(r);
}

void TframeJobConsole::StartJob()
{
    const TJobRow *r = CurrentJob();
    if (!r || !acJobStart->isEnabled())
        return;
    // A copy, because the dialogs below run their own event loop and a refresh replaces the rows
    // that r points into.
    const TJobRow row = *r;
    try {
        bool autoStart = false;
        std::function<void()> unqueue;
        const int params = OpenJobParams(this, row, autoStart, unqueue);
        if (params == 0) {
            RefreshCurrent();
            return;
        }
        // Reached with 1 and with -1 alike: a job without parameters is simply offered for start.
        // For other jobs than those named in the branch below, declining leaves what was queued
        // for a later run.
        if (AskAndStart(this, row, autoStart))
            RefreshCurrent();
        else if (params > 0 && unqueue && (TbvxDMHelper::DeletesData(row.Code) || row.Code == u"NOTIFY_CLIENTS")) {
            // Records chosen for deletion, or notifications confirmed for sending, whose start
            // was declined do not wait for a later run.
            unqueue();
            RefreshCurrent();
        }
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        RefreshCurrent();
    }
}

void TframeJobConsole::StopJob()
{
    const TJobRow *r = CurrentJob();
    if (!r || !acJobStop->isEnabled())
        return;
    if (MsgConfirm(this, QStringLiteral("Остановить \"%1\" (%2)?").arg(r->Name, r->Code), MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    try {
        TbvxDMHelper::StopOracleJob(r->Code, true, qint32(r->CompanyId), QString());
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // Runs after a failure as well, to show the state the job is really in.
    RefreshCurrent();
}

void TframeJobConsole::ClearQueue()
{
    const TJobRow *r = CurrentJob();
    if (!r || !acJobTableClear->isEnabled())
        return;
    if (MsgConfirm(this, QStringLiteral("Очистить очередь заданий для \"%1\" (%2)?").arg(r->Name, r->Code),
                   MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ClearJobQueue(FDB, r->Code, r->CompanyId);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        // Override cursors are stacked, so each path has to restore exactly once. Here it comes
        // before the message, which would otherwise appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        MsgError(this, ErrorText(e));
    }
    RefreshCurrent();
}

void TframeJobConsole::ViewQueue()
{
    const TJobRow *r = CurrentJob();
    if (!r || !acJobTableView->isEnabled())
        return;
    if (MsgConfirm(this, QStringLiteral("Показать очередь заданий для \"%1\" (%2)?").arg(r->Name, r->Code),
                   MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    QList<TJobQueueRow> rows;
    try {
        // The rows are read before any window is built, so a failure ends in the message alone.
        // The "max_records" setting is passed on as the limit, -1 when it is not set.
        rows = ViewJobQueue(FDB, r->Code, r->CompanyId, GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("max_records"), -1));
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return;
    }
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmViewJobQueue"));
    d.setWindowTitle(QStringLiteral("Очередь заданий для \"%1\" (%2)").arg(r->Name, r->Code));
    d.resize(760, 420);
    auto *l = new QVBoxLayout(&d);
    // Each job fills the row's columns with its own things: they are captioned as the job's.
    const TJobQueueLayout layout = JobQueueLayout(r->Code);
    if (!layout.Title.isEmpty()) {
        auto *title = new QLabel(layout.Title, &d);
        title->setObjectName(QStringLiteral("lbQueueTitle"));
        l->addWidget(title);
    }
    auto *t = new QTableWidget(int(rows.size()), 6, &d);
    t->setObjectName(QStringLiteral("grdQueue"));
    t->setHorizontalHeaderLabels(layout.Headers);
    // An empty caption marks a column the job does not use. Captions match the cells below by
    // position, so an empty third one hides Wire.
    for (int c = 0; c < layout.Headers.size(); ++c)
        t->setColumnHidden(c, layout.Headers.at(c).isEmpty());
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    for (int i = 0; i < rows.size(); ++i) {
        const TJobQueueRow &q = rows.at(i);
        const QStringList cells{q.Key, q.CallDt, q.Wire, q.Phone, q.Value, q.Remark};
        for (int c = 0; c < cells.size(); ++c)
            t->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    t->resizeColumnsToContents();
    l->addWidget(t, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close, &d);
    box->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(box);
    ShowDialog(&d);
}

void TframeJobConsole::ShowInfo()
{
    const TJobRow *r = CurrentJob();
    if (!r)
        return;
    // The window lives on the stack and is filled before it is shown; it goes when the function
    // returns.
    TfrmJobState d(this);
    d.Preload(*r);
    ShowDialog(&d);
}

void TframeJobConsole::SendBreak()
{
    const TJobRow *r = CurrentJob();
    if (!r || !acJobBreak->isEnabled())
        return;
    try {
        SendJobBreak(FDB, r->Code, r->CompanyId);
        // Stands inside the try, so success is reported only when the send has not thrown.
        MsgInfo(this, QStringLiteral("Сигнал на прерывание задания %1 был послан успешно.").arg(r->Code));
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}
