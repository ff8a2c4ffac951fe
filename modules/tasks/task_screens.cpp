// The background tasks on screen (see the header).
#include "tasks/task_screens.h"

#include "reports/report_module.h"

#include "base/db_connection.h"
#include "parameters/entity_selector_frame.h"
#include "ground/exceptions.h"
#include "report/report_render.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Asked anew at each use, so neither the list nor the card holds a connection pointer of its own.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

const QString kDtShown = QStringLiteral("dd.MM.yyyy HH:mm:ss");
const QString kDayShown = QStringLiteral("dd.MM.yyyy");
// Codes as they come from Types() and lie in the item data of cmbType. BuildParamsPage picks the
// parameter page by them; a type with another code gets the blank page and saves no parameter row.
const QString kReportType = QStringLiteral("single_report");
const QString kScriptType = QStringLiteral("script");
const QString kListingType = QStringLiteral("listing");

QString Shown(const QDateTime &D)
{
    return D.isValid() ? D.toString(kDtShown) : QString();
}

QString YesNo(bool V)
{
    return V ? QStringLiteral("Да") : QStringLiteral("Нет");
}

// The export filters a task may use: all but the printer and the mail filters.
QList<const TrExportFilter *> TaskFilters()
{
    // Holds the addresses of the filters, not copies, so the result must not outlive the list that
    // ExportFilters() gives.
    QList<const TrExportFilter *> list;
    for (const TrExportFilter &f : ExportFilters())
        if (f.ClassName != QLatin1String("TfrxDotMatrixExport") && f.ClassName != QLatin1String("TfrxMailExport"))
            list.append(&f);
    return list;
}

// Finds the item for a stored filter name, ignoring case. Each item is tried by its class name and
// then by its filter's aliases, so a name stored under an alias still selects its filter. An empty
// or unknown name gives -1: the box then shows no choice and Input() asks for one.
int IndexOfFilter(const QComboBox *Box, const QString &ClassName)
{
    if (ClassName.isEmpty())
        return -1;
    for (int i = 0; i < Box->count(); ++i) {
        const QString cls = Box->itemData(i).toString();
        if (cls.compare(ClassName, Qt::CaseInsensitive) == 0)
            return i;
        for (const TrExportFilter *f : TaskFilters())
            if (f->ClassName == cls && f->Aliases.contains(ClassName, Qt::CaseInsensitive))
                return i;
    }
    return -1;
}

// The one open tasks window. The window deletes itself on closing, and the QPointer then turns
// null by itself, which is how ShowWinSrvQueue knows to build a new one.
QPointer<QWidget> &TasksWindow()
{
    static QPointer<QWidget> w;
    return w;
}

} // namespace

// ================================================================ list

TframeWinSrvQueue::TframeWinSrvQueue(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameWinSrvQueue"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each handler runs inside GuardedCall, so a refusal thrown by a database routine ends there
    // and doesn't escape from the slot into Qt's event loop.
    acNew = tbData->addAction(QStringLiteral("Создать"), this, [this] { GuardedCall([this] { acNewExecute(); }); });
    acEdit = tbData->addAction(QStringLiteral("Редактировать"), this, [this] { GuardedCall([this] { acEditExecute(); }); });
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    tbData->addSeparator();
    acStartTask = tbData->addAction(QStringLiteral("Запустить задание"), this,
                                    [this] { GuardedCall([this] { RunTaskAction(QStringLiteral("start_task")); }); });
    acStopTask = tbData->addAction(QStringLiteral("Остановить задание"), this,
                                   [this] { GuardedCall([this] { RunTaskAction(QStringLiteral("stop_task")); }); });
    acForceExec = tbData->addAction(QStringLiteral("Запустить на обработку немедленно"), this,
                                    [this] { GuardedCall([this] { RunTaskAction(QStringLiteral("force_exec_task")); }); });
    layout->addWidget(tbData);

    tvList = new QTreeWidget(this);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->setRootIsDecorated(false);
    tvList->setAlternatingRowColors(true);
    tvList->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Примечание"), QStringLiteral("Тип задания"),
                             QStringLiteral("Режим отладки"), QStringLiteral("Задание активно"), QStringLiteral("Приоритет"),
                             QStringLiteral("Дата следующего запуска"), QStringLiteral("Дата прошлого запуска"),
                             QStringLiteral("Состояние"), QStringLiteral("Комментарий по состоянию"),
                             QStringLiteral("Сессия, отрабатывающая задание"), QStringLiteral("Кол-во запусков")});
    tvList->header()->resizeSection(0, 200);
    tvList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tvList);

    pmData = new QMenu(this);
    // The menu takes the same QAction objects as the toolbar, so the enabled state set in
    // UpdateActions holds for both.
    pmData->addAction(acNew);
    pmData->addAction(acEdit);
    pmData->addAction(acDelete);
    pmData->addAction(acRefresh);
    pmData->addSeparator();
    pmData->addAction(acStartTask);
    pmData->addAction(acStopTask);
    pmData->addAction(acForceExec);
    connect(tvList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { pmData->popup(tvList->viewport()->mapToGlobal(P)); });
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // A double click doesn't go through the action, so its enabled state has to be checked by
    // hand; otherwise a task being processed could be opened for editing.
    connect(tvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            GuardedCall([this] { acEditExecute(); });
    });
    UpdateActions();
}

void TframeWinSrvQueue::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeWinSrvQueue::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// Finds the row by the id kept in the item, not by position. The pointer leads into FRows: use it
// at once, as Reload, ReRead and a delete change that list and may leave it dangling. Null when
// nothing is selected.
const TTaskRow *TframeWinSrvQueue::Current() const
{
    const QTreeWidgetItem *item = tvList->currentItem();
    if (!item)
        return nullptr;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    for (const TTaskRow &r : FRows)
        if (r.Id == id)
            return &r;
    return nullptr;
}

qint64 TframeWinSrvQueue::CurrentId() const
{
    const TTaskRow *r = Current();
    return r ? r->Id : 0;
}

// Makes the task's row current. When the id isn't in the list the selection stays as it was and
// the result is false, which Reload uses to fall back to the first row.
bool TframeWinSrvQueue::GoToID(qint64 Id)
{
    for (int i = 0; i < tvList->topLevelItemCount(); ++i)
        if (tvList->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == Id) {
            tvList->setCurrentItem(tvList->topLevelItem(i));
            return true;
        }
    return false;
}

// Writes FRows[Index] into the tree. Row i of FRows and top-level item i belong together, and the
// methods that add or remove rows rely on that. An Index equal to the item count appends a new
// item, so new rows must be filled one by one in ascending order.
void TframeWinSrvQueue::Fill(int Index)
{
    const TTaskRow &t = FRows[Index];
    QTreeWidgetItem *item = Index < tvList->topLevelItemCount() ? tvList->topLevelItem(Index) : new QTreeWidgetItem(tvList);
    item->setData(0, Qt::UserRole, t.Id);
    // In the order of the header labels set in the constructor; a column added or moved there must
    // be added or moved here too. A session of 0 is shown as an empty cell.
    const QStringList texts{t.Name, t.Remark, t.QueueTypeName.isEmpty() ? t.QueueType : t.QueueTypeName, YesNo(t.IsDebug),
                            YesNo(t.IsEnabled), QString::number(t.Priority), Shown(t.QueueDt), Shown(t.ProcessDt),
                            t.StateName, t.Msg, t.Audsid ? QString::number(t.Audsid) : QString(), QString::number(t.Seq)};
    for (int c = 0; c < texts.size(); ++c)
        item->setText(c, texts[c]);
}

void TframeWinSrvQueue::Reload()
{
    // Remembered before the tree is cleared, because clearing drops the current item.
    const qint64 keep = CurrentId();
    // Read before anything on screen changes: if the query throws, the old rows and the old tree
    // are both still there and still match.
    FRows = TTaskRoutines::Tasks(DB());
    tvList->clear();
    for (int i = 0; i < FRows.size(); ++i)
        Fill(i);
    // The task that was current stays current wherever it now stands. If it has gone, or nothing
    // was selected, the first row takes its place.
    if (!GoToID(keep) && tvList->topLevelItemCount() > 0)
        tvList->setCurrentItem(tvList->topLevelItem(0));
    // Starts at 1: the name column keeps the fixed width from the constructor, so a long name
    // can't push the others out of view.
    for (int c = 1; c < tvList->columnCount(); ++c)
        tvList->resizeColumnToContents(c);
    // Called outright as well, since a list that was empty and stays empty changes no current item
    // and so sends no signal.
    UpdateActions();
}

// The task's row again, in its place; a new task is added at the end.
void TframeWinSrvQueue::ReRead(qint64 Id)
{
    // One task is read instead of the whole queue. There are three outcomes: the task is gone and
    // its row goes from both FRows and the tree; it is known and its row is overwritten; it is new
    // and is appended to both.
    const std::optional<TTaskRow> row = TTaskRoutines::Task(DB(), Id);
    int index = -1;
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == Id)
            index = i;
    if (!row) {
        if (index >= 0) {
            FRows.removeAt(index);
            delete tvList->takeTopLevelItem(index);
        }
        return;
    }
    if (index < 0) {
        FRows.append(*row);
        index = int(FRows.size()) - 1;
    } else {
        FRows[index] = *row;
    }
    // FRows already holds the row here, as Fill takes its data from there. For a new task in a
    // list of 3, index is 3, equal to the item count, so Fill creates the item.
    Fill(index);
    GoToID(Id);
    // Needed even if the row was current before: GoToID then changes nothing and sends no signal,
    // yet the session in the new row may differ and with it the edit and delete actions.
    UpdateActions();
}

// Edit and delete need a selected task that no session is processing (Audsid 0) as well as the
// user's permission. Start, stop and immediate run need just a selected row, so a task can be
// stopped while it is being processed.
void TframeWinSrvQueue::UpdateActions()
{
    const TTaskRow *r = Current();
    const bool idle = r && r->Audsid == 0;
    const QString obj = QStringLiteral("win_srv_queue");
    acNew->setEnabled(TbvxPermissions::Allow(obj, avNew, QString(), true));
    acEdit->setEnabled(idle && TbvxPermissions::Allow(obj, avEdit, QString(), true));
    acDelete->setEnabled(idle && TbvxPermissions::Allow(obj, avDelete, QString(), true));
    // The server checks the edit right of the actions.
    for (QAction *a : {acStartTask, acStopTask, acForceExec})
        a->setEnabled(r != nullptr);
}

void TframeWinSrvQueue::acNewExecute()
{
    // Id 0 makes the card create a task. On acceptance the card's done() has already saved it and
    // taken over the id the database gave, so ReRead finds no row with that id and adds one at the
    // end.
    TfrmWinSrvQueue card(this, 0);
    if (card.exec() != QDialog::Accepted)
        return;
    ReRead(card.Id());
}

void TframeWinSrvQueue::acEditExecute()
{
    const qint64 id = CurrentId();
    if (id <= 0)
        return;
    TfrmWinSrvQueue card(this, id);
    // The row is read back rather than copied from the card, because the save also plans the next
    // run in the database.
    if (card.exec() == QDialog::Accepted)
        ReRead(id);
}

void TframeWinSrvQueue::acDeleteExecute()
{
    const qint64 id = CurrentId();
    // With nothing selected the question isn't asked at all, as the first condition already ends
    // the method.
    if (id <= 0 || ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    const int index = tvList->indexOfTopLevelItem(tvList->currentItem());
    // The database goes first: a refusal throws here, and the row stays both in FRows and in the
    // tree.
    TTaskRoutines::Call(DB(), QStringLiteral("delete_task"), id);
    FRows.removeAt(index);
    // FRows and the tree lose the same index, which keeps them in step. When the last of three
    // rows goes (index 2), two remain and qMin(2, 1) selects row 1.
    delete tvList->takeTopLevelItem(index);
    // The nearest row becomes current.
    if (tvList->topLevelItemCount() > 0)
        tvList->setCurrentItem(tvList->topLevelItem(qMin(index, tvList->topLevelItemCount() - 1)));
    UpdateActions();
}

// Procedure is handed on to TTaskRoutines::Call as it is, so it must be one of the names listed
// there. The row is read again afterwards to show the state the database has set; a task that has
// gone by then disappears from the list.
void TframeWinSrvQueue::RunTaskAction(const QString &Procedure)
{
    const qint64 id = CurrentId();
    if (id <= 0)
        return;
    TTaskRoutines::Call(DB(), Procedure, id);
    ReRead(id);
}

// ================================================================ card

std::function<bool(QWidget *, TTaskSchedule &)> &TfrmWinSrvQueue::EditScheduleRow()
{
    static std::function<bool(QWidget *, TTaskSchedule &)> f;
    return f;
}

TfrmWinSrvQueue::TfrmWinSrvQueue(QWidget *Parent, qint64 Id) : QDialog(Parent), FId(Id)
{
    // Builds the pages first, then reads the task and its schedule, and connects the page change
    // last. The parameter, log and mail pages are built empty here; PageChanged fills them on
    // first sight, so opening a card doesn't query data nobody looks at.
    setObjectName(QStringLiteral("frmWinSrvQueue"));
    setWindowTitle(QStringLiteral("Очередь службы Windows (%1)").arg(Id > 0 ? QStringLiteral("редактировать") : QStringLiteral("создать")));
    resize(680, 520);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // Main page.
    tsMain = new QWidget(PageControl);
    auto *form = new QFormLayout(tsMain);
    cmbType = new QComboBox(tsMain);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbType->setMaxVisibleItems(16);
    for (const TTaskRef &t : TTaskRoutines::Types(DB()))
        cmbType->addItem(t.Name, t.Code);
    edName = new QLineEdit(tsMain);
    edName->setObjectName(QStringLiteral("edName"));
    memRemark = new QPlainTextEdit(tsMain);
    memRemark->setObjectName(QStringLiteral("memRemark"));
    chkDebug = new QCheckBox(QStringLiteral("Режим отладки"), tsMain);
    chkEnabled = new QCheckBox(QStringLiteral("Задание активно"), tsMain);
    chkEnabled->setChecked(true);
    form->addRow(QStringLiteral("Тип задания:"), cmbType);
    form->addRow(QStringLiteral("Наименование:"), edName);
    form->addRow(QStringLiteral("Примечание:"), memRemark);
    form->addRow(QString(), chkDebug);
    form->addRow(QString(), chkEnabled);
    PageControl->addTab(tsMain, QStringLiteral("Основные"));

    // Parameter page: built for the type when first shown.
    tsParams = new QWidget(PageControl);
    auto *pl = new QVBoxLayout(tsParams);
    stParams = new QStackedWidget(tsParams);
    // Index 0 of the stack is a blank page that is never removed; BuildParamsPage falls back to it
    // for types without parameters.
    stParams->addWidget(new QWidget(stParams));
    pl->addWidget(stParams);
    PageControl->addTab(tsParams, QStringLiteral("Параметры задания"));

    // Schedule page.
    tsSchedule = new QWidget(PageControl);
    auto *sl = new QVBoxLayout(tsSchedule);
    auto *stb = new QToolBar(tsSchedule);
    stb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    stb->addAction(QStringLiteral("Создать"), this, [this] { GuardedCall([this] { AddScheduleRow(); }); });
    // With no row selected the index is -1, which EditScheduleRowAt ignores.
    stb->addAction(QStringLiteral("Редактировать"), this,
                   [this] { GuardedCall([this] { EditScheduleRowAt(tvSchedule->indexOfTopLevelItem(tvSchedule->currentItem())); }); });
    stb->addAction(QStringLiteral("Удалить"), this, [this] {
        GuardedCall([this] {
            // The tree's row number serves as the index into FSchedule: FillSchedule builds the
            // tree from that list in the same order.
            const int row = tvSchedule->indexOfTopLevelItem(tvSchedule->currentItem());
            if (row >= 0
                && ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить запись?"), {bvx_mbOK, bvx_mbCancel}) == mrOk)
                DeleteScheduleRow(row);
        });
    });
    sl->addWidget(stb);
    tvSchedule = new QTreeWidget(tsSchedule);
    tvSchedule->setObjectName(QStringLiteral("tvSchedule"));
    tvSchedule->setRootIsDecorated(false);
    tvSchedule->setHeaderLabels({QStringLiteral("Дата начала"), QStringLiteral("Дата окончания"), QStringLiteral("Период"),
                                 QStringLiteral("Группа дней")});
    tvSchedule->header()->resizeSection(0, 160);
    tvSchedule->header()->resizeSection(1, 120);
    tvSchedule->header()->resizeSection(2, 120);
    connect(tvSchedule, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Item) {
        GuardedCall([this, Item] { EditScheduleRowAt(tvSchedule->indexOfTopLevelItem(Item)); });
    });
    sl->addWidget(tvSchedule);
    PageControl->addTab(tsSchedule, QStringLiteral("Расписание"));

    // Log and mails: read when first shown.
    tsLog = new QWidget(PageControl);
    auto *ll = new QVBoxLayout(tsLog);
    auto *ltb = new QToolBar(tsLog);
    ltb->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { LoadLog(); }); });
    ll->addWidget(ltb);
    tvLog = new QTreeWidget(tsLog);
    tvLog->setObjectName(QStringLiteral("tvLog"));
    tvLog->setRootIsDecorated(false);
    tvLog->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Дата"), QStringLiteral("Сообщение")});
    tvLog->headerItem()->setToolTip(0, QStringLiteral("Порядковый номер обработки"));
    ll->addWidget(tvLog);
    tsMails = new QWidget(PageControl);
    auto *ml = new QVBoxLayout(tsMails);
    auto *mtb = new QToolBar(tsMails);
    mtb->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { LoadMails(); }); });
    ml->addWidget(mtb);
    tvMails = new QTreeWidget(tsMails);
    tvMails->setObjectName(QStringLiteral("tvMails"));
    tvMails->setRootIsDecorated(false);
    tvMails->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Дата создания"), QStringLiteral("e-mail отправителя"),
                              QStringLiteral("Получатель"), QStringLiteral("Копия"), QStringLiteral("Тема письма"),
                              QStringLiteral("Дата обработки"), QStringLiteral("Состояние"),
                              QStringLiteral("Комментарий по состоянию")});
    tvMails->headerItem()->setToolTip(0, QStringLiteral("Порядковый номер обработки"));
    tvMails->headerItem()->setToolTip(3, QStringLiteral("E-mail список получателей (через запятую)"));
    tvMails->headerItem()->setToolTip(4, QStringLiteral("E-mail список получателей, поставленных в копию (через запятую)"));
    ml->addWidget(tvMails);
    // A new task has no runs.
    if (FId > 0) {
        PageControl->addTab(tsLog, QStringLiteral("Журнал обработки"));
        PageControl->addTab(tsMails, QStringLiteral("Отправленные письма"));
    } else {
        // Both pages are children of PageControl but have no tab. Without hide() they would be
        // shown along with their parent, lying over its other contents.
        tsLog->hide();
        tsMails->hide();
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // Both buttons end in done(), where an accepted card is checked and saved before it may close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Must be read before FillSchedule, which turns period codes and day group ids into names from
    // these lists.
    FPeriods = TTaskRoutines::Periods(DB());
    FDayGroups = TTaskRoutines::DayGroups(DB());
    if (FId > 0) {
        // The task may have been deleted since the list was read. The exception leaves the
        // constructor, so no card is shown for it.
        const std::optional<TTaskRow> t = TTaskRoutines::Task(DB(), FId);
        if (!t)
            throw EbvxException(QStringLiteral("Задание %1 не найдено в очереди").arg(FId));
        // A type that Types() no longer lists gives -1, and the box is left without a choice.
        cmbType->setCurrentIndex(cmbType->findData(t->QueueType));
        edName->setText(t->Name);
        memRemark->setPlainText(t->Remark);
        chkDebug->setChecked(t->IsDebug);
        chkEnabled->setChecked(t->IsEnabled);
        FSchedule = TTaskRoutines::Schedule(DB(), FId);
    } else {
        // A new task starts with one row: from now, nothing else.
        TTaskSchedule s;
        s.StartDt = QDateTime::currentDateTime();
        // Cuts off the milliseconds: 14:05:09.731 becomes 14:05:09, the precision in which the
        // schedule is shown and edited.
        s.StartDt.setTime(QTime(s.StartDt.time().hour(), s.StartDt.time().minute(), s.StartDt.time().second()));
        FSchedule.append(s);
    }
    FillSchedule();
    // Connected after the tabs are added and the task is read: adding the first tab already
    // changes the current page, and PageChanged must not run on a half-built card.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int I) { GuardedCall([this, I] { PageChanged(I); }); });
}

// The parameter page is looked at on each visit, since the type may have changed on the main page
// in the meantime. Log and mails are read on the first visit; after that their own refresh buttons
// read them again.
void TfrmWinSrvQueue::PageChanged(int Index)
{
    QWidget *page = PageControl->widget(Index);
    if (page == tsParams)
        BuildParamsPage();
    else if (page == tsLog && !FLogLoaded)
        LoadLog();
    else if (page == tsMails && !FMailsLoaded)
        LoadMails();
}

void TfrmWinSrvQueue::BuildParamsPage()
{
    const QString type = cmbType->currentData().toString();
    // Same type as the page already built: it stays with whatever the user has entered, so
    // switching between tabs loses nothing.
    if (type == FParamsType)
        return;
    // The old page and its input go.
    if (pgReport) {
        // removeWidget just takes the page out of the stack; delete destroys it with its child
        // fields. The pointers to those fields are cleared because a null pointer is how the other
        // methods tell that a page isn't there.
        stParams->removeWidget(pgReport);
        delete pgReport;
        pgReport = nullptr;
        cmbReport = cmbFormat = nullptr;
        btnReportParams = nullptr;
    }
    if (pgScript) {
        stParams->removeWidget(pgScript);
        delete pgScript;
        pgScript = nullptr;
        cmbScript = nullptr;
    }
    if (pgListing) {
        stParams->removeWidget(pgListing);
        delete pgListing;
        pgListing = nullptr;
        edGroup = nullptr;
        lblGroupName = nullptr;
        btnGroup = nullptr;
        edListFrom = edListTo = nullptr;
        cmbListType = nullptr;
        lstCallTypes = nullptr;
    }
    // The report and the listing page share these members, so they pointed into whichever page has
    // just been deleted. MailGroup sets them again for the new page; on the script and blank pages
    // they stay null.
    edFileName = edSender = edMailList = edCopyList = edSubject = nullptr;
    memMessage = nullptr;
    // Input() compares this with the type chosen at that moment. If the user changes the type and
    // saves without opening the parameter page again, the old page's input is not written under
    // the new type.
    FParamsType = type;
    if (type == kReportType) {
        const std::optional<TTaskReportParams> stored = FId > 0 ? TTaskRoutines::ReportParams(DB(), FId) : std::nullopt;
        const TTaskReportParams p = stored.value_or(TTaskReportParams{});
        // These two belong together: the text holds the parameters of this very report.
        // AskReportParams replaces both at once, and Input() drops the text when another report is
        // chosen.
        FStoredReportId = p.ReportId;
        FStoredReportParams = p.ReportParams;
        pgReport = new QWidget(stParams);
        auto *v = new QVBoxLayout(pgReport);
        auto *grReport = new QGroupBox(QStringLiteral("Параметры отчёта"), pgReport);
        auto *fr = new QFormLayout(grReport);
        cmbReport = new QComboBox(grReport);
        cmbReport->setObjectName(QStringLiteral("cmbReport"));
        cmbReport->setMaxVisibleItems(16);
        cmbReport->setToolTip(QStringLiteral("Выбор формы файла для прикрепления к письму"));
        for (const TTaskRef &r : TTaskRoutines::Reports(DB(), p.ReportId))
            cmbReport->addItem(r.Name, r.Code.toLongLong());
        // A report that isn't in the list gives -1, an empty choice that Input() refuses, so the
        // first report is not taken by accident.
        cmbReport->setCurrentIndex(cmbReport->findData(p.ReportId));
        fr->addRow(QStringLiteral("Отчетная форма:"), cmbReport);
        btnReportParams = new QPushButton(QStringLiteral("Дополнительные параметры..."), grReport);
        btnReportParams->setObjectName(QStringLiteral("btnReportParams"));
        btnReportParams->setToolTip(QStringLiteral("Дополнительные параметры для отчётной формы"));
        connect(btnReportParams, &QPushButton::clicked, this, [this] { GuardedCall([this] { AskReportParams(); }); });
        fr->addRow(QString(), btnReportParams);
        v->addWidget(grReport);
        auto *grExport = new QGroupBox(QStringLiteral("Параметры экспорта"), pgReport);
        auto *fe = new QFormLayout(grExport);
        cmbFormat = new QComboBox(grExport);
        cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
        cmbFormat->setToolTip(QStringLiteral("Формат экспорта"));
        cmbFormat->setMaxVisibleItems(16);
        for (const TrExportFilter *f : TaskFilters())
            cmbFormat->addItem(f->Description, f->ClassName);
        cmbFormat->setCurrentIndex(IndexOfFilter(cmbFormat, p.ExportFilterName));
        fe->addRow(QStringLiteral("Формат:"), cmbFormat);
        v->addWidget(grExport);
        // The file name sits with the export; the rest of the mail below.
        QWidget *grMail = MailGroup(pgReport, p.FileName, p.Sender, p.MailList, p.CopyList, p.Subject, p.Message);
        // MailGroup creates the file name field but puts it in no layout; each caller has to place
        // it. Here it moves to the export group.
        edFileName->setParent(grExport);
        fe->addRow(QStringLiteral("Имя файла:"), edFileName);
        v->addWidget(grMail);
        stParams->addWidget(pgReport);
        stParams->setCurrentWidget(pgReport);
    } else if (type == kListingType) {
        const std::optional<TTaskListingParams> stored = FId > 0 ? TTaskRoutines::ListingParams(DB(), FId) : std::nullopt;
        TTaskListingParams p = stored.value_or(TTaskListingParams{});
        if (!stored) {
            // A new listing: last month's calls.
            const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
            // Counted from the first of this month: on 15 March 2024 that is 1 March, so the
            // period is 1 to 29 February. In January the same steps lead to December of the year
            // before.
            p.From = first.addMonths(-1);
            p.To = first.addDays(-1);
        }
        pgListing = new QWidget(stParams);
        auto *v = new QVBoxLayout(pgListing);
        auto *grListing = new QGroupBox(QStringLiteral("Параметры распечатки"), pgListing);
        auto *fl = new QFormLayout(grListing);
        auto *groupRow = new QHBoxLayout;
        edGroup = new QLineEdit(p.GroupId > 0 ? QString::number(p.GroupId) : QString(), grListing);
        edGroup->setObjectName(QStringLiteral("edGroup"));
        // 18 digits at most: any such number fits into qint64, so toLongLong can't overflow on
        // typed input and turn it into 0.
        edGroup->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,18}")), edGroup));
        edGroup->setToolTip(QStringLiteral("Код группы услуг"));
        edGroup->setMaximumWidth(120);
        btnGroup = new QPushButton(QStringLiteral("..."), grListing);
        btnGroup->setObjectName(QStringLiteral("btnGroup"));
        btnGroup->setToolTip(QStringLiteral("Выбрать группу услуг"));
        btnGroup->setMaximumWidth(32);
        lblGroupName = new QLabel(grListing);
        lblGroupName->setObjectName(QStringLiteral("lblGroupName"));
        groupRow->addWidget(edGroup);
        groupRow->addWidget(btnGroup);
        groupRow->addWidget(lblGroupName, 1);
        fl->addRow(QStringLiteral("Группа услуг:"), groupRow);
        auto *periodRow = new QHBoxLayout;
        edListFrom = new QDateEdit(p.From, grListing);
        edListFrom->setObjectName(QStringLiteral("edListFrom"));
        edListTo = new QDateEdit(p.To, grListing);
        edListTo->setObjectName(QStringLiteral("edListTo"));
        for (QDateEdit *e : {edListFrom, edListTo}) {
            e->setDisplayFormat(kDayShown);
            e->setCalendarPopup(true);
        }
        periodRow->addWidget(edListFrom);
        periodRow->addWidget(new QLabel(QStringLiteral("по"), grListing));
        periodRow->addWidget(edListTo);
        periodRow->addStretch(1);
        fl->addRow(QStringLiteral("Период с"), periodRow);
        cmbListType = new QComboBox(grListing);
        cmbListType->setObjectName(QStringLiteral("cmbListType"));
        cmbListType->setToolTip(QStringLiteral("Тип распечатки"));
        for (const TTaskRef &t : TTaskRoutines::ListTypes(DB()))
            cmbListType->addItem(t.Name, t.Code);
        // A new listing has no type yet; if the list has no entry with an empty code, nothing is
        // selected and Input() asks for a choice.
        cmbListType->setCurrentIndex(cmbListType->findData(p.ListType));
        fl->addRow(QStringLiteral("Тип распечатки:"), cmbListType);
        lstCallTypes = new QListWidget(grListing);
        lstCallTypes->setObjectName(QStringLiteral("lstCallTypes"));
        lstCallTypes->setToolTip(QStringLiteral("Отмечены все: все типы звонков"));
        lstCallTypes->setMaximumHeight(96);
        for (const TTaskRef &t : TTaskRoutines::CallTypes(DB())) {
            auto *it = new QListWidgetItem(QStringLiteral("%1 - %2").arg(t.Code, t.Name), lstCallTypes);
            it->setData(Qt::UserRole, t.Code);
            // An empty string stands for all call types, so each row is checked then. Otherwise a
            // row is checked if its letter occurs in the stored string: with "AC" the rows A and C
            // are checked and B is not. ListingCallTypes turns the checks back into such a string.
            it->setCheckState(p.CallTypes.isEmpty() || p.CallTypes.contains(t.Code) ? Qt::Checked : Qt::Unchecked);
        }
        fl->addRow(QStringLiteral("Типы звонков:"), lstCallTypes);
        v->addWidget(grListing);
        QWidget *grMail = MailGroup(pgListing, p.FileName, p.Sender, p.MailList, p.CopyList, p.Subject, p.Message);
        // The cast relies on MailGroup giving its box a QFormLayout; with another layout there
        // this line must change as well.
        static_cast<QFormLayout *>(grMail->layout())->insertRow(0, QStringLiteral("Имя файла:"), edFileName);
        edFileName->setToolTip(QStringLiteral("Имя файла PDF (для e-mail вложения)"));
        v->addWidget(grMail);
        stParams->addWidget(pgListing);
        stParams->setCurrentWidget(pgListing);
        connect(edGroup, &QLineEdit::editingFinished, this, [this] { GuardedCall([this] { ShowGroupName(); }); });
        connect(btnGroup, &QPushButton::clicked, this, [this] {
            GuardedCall([this] {
                qint64 id = edGroup->text().toLongLong();
                // The function may have been replaced by an empty one, so it is tested before the
                // call. When it returns false, the field and the group name stay untouched.
                if (PickServiceGroup() && PickServiceGroup()(this, id)) {
                    edGroup->setText(id > 0 ? QString::number(id) : QString());
                    ShowGroupName();
                }
            });
        });
        // Called once by hand so that the name of a stored group shows at once; later calls come
        // from the field and the pick button.
        ShowGroupName();
    } else if (type == kScriptType) {
        const std::optional<QString> stored = FId > 0 ? TTaskRoutines::ScriptName(DB(), FId) : std::nullopt;
        pgScript = new QWidget(stParams);
        auto *f = new QFormLayout(pgScript);
        cmbScript = new QComboBox(pgScript);
        cmbScript->setObjectName(QStringLiteral("cmbScript"));
        // The procedure may also be typed in, so Input() takes the text of the box and not the
        // selected item.
        cmbScript->setEditable(true);
        for (const TTaskRef &r : TTaskRoutines::ScriptRoutines(DB()))
            cmbScript->addItem(r.Code);
        // Must come after the items: the first one added to an empty box becomes current and puts
        // its name into the edit field. This line replaces it with the stored name, even one that
        // isn't in the list, or clears it for a new task.
        cmbScript->setEditText(stored.value_or(QString()));
        f->addRow(QStringLiteral("Имя процедуры:"), cmbScript);
        stParams->addWidget(pgScript);
        stParams->setCurrentWidget(pgScript);
    } else {
        stParams->setCurrentIndex(0);
    }
}

// Builds the mail fields shared by the report and the listing page and points the edit members at
// them. One such group may exist at a time: a second call would redirect the members to the new
// fields, so BuildParamsPage deletes the old page first. The caller lays out both the returned box
// and edFileName.
QWidget *TfrmWinSrvQueue::MailGroup(QWidget *Parent, const QString &FileName, const QString &Sender,
                                    const QString &MailList, const QString &CopyList, const QString &Subject,
                                    const QString &Message)
{
    auto *grMail = new QGroupBox(QStringLiteral("Параметры E-mail"), Parent);
    auto *fm = new QFormLayout(grMail);
    edFileName = new QLineEdit(FileName, grMail);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setToolTip(QStringLiteral("Имя файла (для e-mail вложения)"));
    edSender = new QLineEdit(Sender, grMail);
    edSender->setObjectName(QStringLiteral("edSender"));
    edMailList = new QLineEdit(MailList, grMail);
    edMailList->setObjectName(QStringLiteral("edMailList"));
    edCopyList = new QLineEdit(CopyList, grMail);
    edCopyList->setObjectName(QStringLiteral("edCopyList"));
    edSubject = new QLineEdit(Subject, grMail);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    memMessage = new QPlainTextEdit(Message, grMail);
    memMessage->setObjectName(QStringLiteral("memMessage"));
    fm->addRow(QStringLiteral("E-mail отправителя:"), edSender);
    fm->addRow(QStringLiteral("E-mail получателей:"), edMailList);
    fm->addRow(QStringLiteral("Копия (e-mail):"), edCopyList);
    fm->addRow(QStringLiteral("Тема письма:"), edSubject);
    fm->addRow(QStringLiteral("Сообщение:"), memMessage);
    return grMail;
}

// Shows the name behind the id in the field. An empty field or 0 clears the label; an id the
// database has no group for shows a notice instead of a name. Nothing here blocks saving.
void TfrmWinSrvQueue::ShowGroupName()
{
    if (!lblGroupName)
        return;
    const qint64 id = edGroup->text().toLongLong();
    const QString name = TTaskRoutines::ServiceGroupName(DB(), id);
    lblGroupName->setText(id <= 0 ? QString() : name.isEmpty() ? QStringLiteral("( нет такой группы услуг )") : name);
}

QString TfrmWinSrvQueue::ListingCallTypes() const
{
    if (!lstCallTypes)
        return {};
    QString out;
    for (int i = 0; i < lstCallTypes->count(); ++i)
        if (lstCallTypes->item(i)->checkState() == Qt::Checked)
            out += lstCallTypes->item(i)->data(Qt::UserRole).toString();
    // Each code is one letter, so as many letters as rows means that all are checked, and that is
    // stored as the empty string. With five rows, five letters become "", while four are kept as
    // they are. A code longer than one letter would break this comparison.
    return out.size() == lstCallTypes->count() ? QString() : out;
}

// The picker behind the "..." button, replaceable as a whole through the returned reference. By
// default it opens the client entity selector for a single service group. Id goes in as the
// present choice and is overwritten with the new one only when the result is true.
std::function<bool(QWidget *, qint64 &)> &TfrmWinSrvQueue::PickServiceGroup()
{
    static std::function<bool(QWidget *, qint64 &)> f = [](QWidget *Owner, qint64 &Id) {
        std::vector<qint64> checked;
        if (Id > 0)
            checked.push_back(Id);
        TSelectClientEntityCallBackExtraData pick;
        pick.ClientEntity = TSelectClientEntity::sceServiceGroups;
        pick.CheckType = scectNone;
        pick.MultiSelectOff = true;
        // The list works both ways: it carries the present group in and the chosen one out. The
        // frame gets a pointer to this local vector, which holds good because the modal call
        // returns before the vector is destroyed.
        pick.CheckedIDs = &checked;
        if (ShowFramerModal(Owner, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                            &TframeSelectClientEntity::SelectClientEntityCallBack, &pick)
                != mrOk
            || checked.empty())
            return false;
        Id = checked.front();
        return true;
    };
    return f;
}

// Rebuilds the tree from FSchedule, keeping the order so that row numbers and list indexes agree.
// A period code or day group id that isn't in the lists read by the constructor leaves its cell
// blank, but the value itself stays in FSchedule and is saved.
void TfrmWinSrvQueue::FillSchedule()
{
    const int keep = tvSchedule->indexOfTopLevelItem(tvSchedule->currentItem());
    tvSchedule->clear();
    for (const TTaskSchedule &s : FSchedule) {
        QString period, group;
        for (const TTaskRef &p : FPeriods)
            if (p.Code == s.Period)
                period = p.Name;
        for (const TDayGroup &g : FDayGroups)
            if (g.Id == s.DayGroupId)
                group = g.Name;
        new QTreeWidgetItem(tvSchedule, {Shown(s.StartDt), s.StopDt.isValid() ? s.StopDt.toString(kDayShown) : QString(),
                                         period, group});
    }
    // Keeps the position, within bounds. After the last of three rows is deleted, keep is 2 and
    // the highest index 1, so row 1 is selected; with no earlier selection keep is -1 and row 0 is
    // taken.
    if (tvSchedule->topLevelItemCount() > 0)
        tvSchedule->setCurrentItem(tvSchedule->topLevelItem(qBound(0, keep, tvSchedule->topLevelItemCount() - 1)));
}

// Edits one row through the replacement function if there is one, otherwise through the dialog.
// True means accepted. The dialog path leaves Row unchanged on cancel; the function gets Row
// itself, so both callers pass a copy and use it after true alone.
static bool RunScheduleDialog(QWidget *Parent, TTaskSchedule &Row, const QList<TTaskRef> &Periods,
                              const QList<TDayGroup> &Groups, bool IsNew)
{
    if (TfrmWinSrvQueue::EditScheduleRow())
        return TfrmWinSrvQueue::EditScheduleRow()(Parent, Row);
    TfrmWinSrvQueueSchedule dlg(Parent, Row, Periods, Groups, IsNew);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Row = dlg.Row();
    return true;
}

void TfrmWinSrvQueue::AddScheduleRow()
{
    TTaskSchedule s;
    // A row added by hand starts at today's midnight, unlike the first row of a new task, which
    // starts at the present moment.
    s.StartDt = QDateTime(QDate::currentDate(), QTime(0, 0));
    if (!RunScheduleDialog(this, s, FPeriods, FDayGroups, true))
        return;
    FSchedule.append(s);
    FillSchedule();
    // FillSchedule restores the earlier position, so the new row, which is the last one, has to be
    // selected afterwards.
    tvSchedule->setCurrentItem(tvSchedule->topLevelItem(tvSchedule->topLevelItemCount() - 1));
}

void TfrmWinSrvQueue::EditScheduleRowAt(int Row)
{
    if (Row < 0 || Row >= FSchedule.size())
        return;
    // The dialog works on a copy: on cancel the list keeps its old row. An accepted row changes
    // just FSchedule; the database sees it when the card is saved.
    TTaskSchedule s = FSchedule[Row];
    if (!RunScheduleDialog(this, s, FPeriods, FDayGroups, false))
        return;
    FSchedule[Row] = s;
    FillSchedule();
}

void TfrmWinSrvQueue::DeleteScheduleRow(int Row)
{
    if (Row < 0 || Row >= FSchedule.size())
        return;
    // Removed from the card's list alone. Cancelling the card brings the row back, as the stored
    // schedule is untouched until Save.
    FSchedule.removeAt(Row);
    FillSchedule();
}

void TfrmWinSrvQueue::LoadLog()
{
    tvLog->clear();
    for (const TTaskLogRow &r : TTaskRoutines::Log(DB(), FId))
        new QTreeWidgetItem(tvLog, {QString::number(r.Seq), Shown(r.LogDt), r.Msg});
    // Set after the rows are in: if reading throws, the flag stays false and the next visit to the
    // page tries again.
    FLogLoaded = true;
}

void TfrmWinSrvQueue::LoadMails()
{
    tvMails->clear();
    for (const TTaskMailRow &m : TTaskRoutines::Mails(DB(), FId))
        new QTreeWidgetItem(tvMails, {QString::number(m.Seq), Shown(m.CreateDt), m.Sender, m.MailList, m.CopyList, m.Subject,
                                      Shown(m.ProcessDt), m.State, m.Msg});
    // As with the log, a failed read leaves the flag unset, so showing the page again repeats it.
    FMailsLoaded = true;
}

// Runs the chosen report in its preparing mode so that its script can ask for parameters, and
// keeps them as text for Input(). The parameter object belongs to the shared TDR instance, so
// whatever is set here must be undone on each way out. Returns whether the report was prepared.
bool TfrmWinSrvQueue::AskReportParams()
{
    if (!cmbReport || cmbReport->currentIndex() < 0)
        throw EbvxException(QStringLiteral("Укажите отчётную форму"));
    TDR *dr = TDR::Instance();
    if (!dr)
        throw EbvxException(QStringLiteral("Отчёты программы не загружены"));
    const qint64 id = cmbReport->currentData().toLongLong();
    TbvxReportParams &p = dr->Params();
    // Cleared first, so that values left from another report's run don't mix with this one's.
    p.Reset();
    p.RunMode = TRunMode::rmTaskPrepare;
    p.ContextName = QStringLiteral("win_srv_queue_reports");
    // The stored text is offered again only to the report it was given for; any other report
    // starts without parameters.
    p.SetParamsAsString(id == FStoredReportId ? FStoredReportParams : QString());
    bool asked = false;
    try {
        // The report's own script asks its parameters; a stop or an error keeps the stored text.
        TrPreparedPages pages;
        if (dr->PrepareReport(id, pages)) {
            // Id and text are replaced together, and the text is read before the Reset below would
            // clear it. From here on Input() saves it, as long as this report stays selected. The
            // prepared pages themselves are thrown away.
            FStoredReportId = id;
            FStoredReportParams = p.ParamsAsString();
            asked = true;
        }
    } catch (...) {
        // The same restoring as after a normal run, then the error goes on to the button's
        // GuardedCall. Without it the shared parameters would stay in the task mode for the next
        // report.
        p.Reset();
        p.RunMode = TRunMode::rmDesign;
        throw;
    }
    p.Reset();
    p.RunMode = TRunMode::rmDesign;
    return asked;
}

// Collects the card into one input for Save, throwing at the first thing missing; done() catches
// that and keeps the card open. At most one of Report, Listing and ScriptName is set, and none if
// the parameter page wasn't opened for the present type, which leaves the stored row as it is.
TTaskInput TfrmWinSrvQueue::Input() const
{
    TTaskInput in;
    in.QueueType = cmbType->currentData().toString();
    in.Name = edName->text();
    in.Remark = memRemark->toPlainText();
    in.IsDebug = chkDebug->isChecked();
    in.IsEnabled = chkEnabled->isChecked();
    if (in.Name.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Укажите наименование задания"));
    // The whole list goes along, not the changes: an empty schedule here is saved as an empty one.
    in.Schedule = FSchedule;
    // Only a page that was shown writes its row, and only for the current type.
    if (FParamsType == in.QueueType && pgReport) {
        // The choices are checked before any value is read, since an empty box has no data and its
        // id would come out as 0.
        if (cmbFormat->currentIndex() < 0)
            throw EbvxException(QStringLiteral("Укажите формат экспорта"));
        if (cmbReport->currentIndex() < 0)
            throw EbvxException(QStringLiteral("Укажите отчётную форму"));
        TTaskReportParams p;
        p.ReportId = cmbReport->currentData().toLongLong();
        // Asked by the report's own dialogs; kept as stored while the report stays.
        p.ReportParams = p.ReportId == FStoredReportId ? FStoredReportParams : QString();
        p.ExportFilterName = cmbFormat->currentData().toString();
        p.FileName = edFileName->text();
        p.Sender = edSender->text();
        p.MailList = edMailList->text();
        p.CopyList = edCopyList->text();
        p.Subject = edSubject->text();
        p.Message = memMessage->toPlainText();
        in.Report = p;
    } else if (FParamsType == in.QueueType && pgListing) {
        TTaskListingParams p;
        // An empty field gives 0, which the next check refuses.
        p.GroupId = edGroup->text().toLongLong();
        if (p.GroupId <= 0)
            throw EbvxException(QStringLiteral("Укажите группу услуг"));
        p.From = edListFrom->date();
        p.To = edListTo->date();
        // Both dates count as given, so a period of a single day, with equal dates, is accepted.
        if (p.From > p.To)
            throw EbvxException(QStringLiteral("Укажите диапазон дат"));
        if (cmbListType->currentIndex() < 0)
            throw EbvxException(QStringLiteral("Выберите тип распечатки"));
        p.ListType = cmbListType->currentData().toString();
        p.CallTypes = ListingCallTypes();
        p.FileName = edFileName->text();
        p.Sender = edSender->text();
        p.MailList = edMailList->text();
        p.CopyList = edCopyList->text();
        p.Subject = edSubject->text();
        p.Message = memMessage->toPlainText();
        in.Listing = p;
    } else if (FParamsType == in.QueueType && pgScript) {
        in.ScriptName = cmbScript->currentText().trimmed();
    }
    return in;
}

// OK, Cancel and closing the dialog from the keyboard all come through here, but just an accepted
// card is saved. The dialog closes after the save has succeeded, so a caller that sees Accepted
// can rely on the task being written.
void TfrmWinSrvQueue::done(int R)
{
    if (R == QDialog::Accepted) {
        bool ok = false;
        // A refused save keeps the card open with the user's input; nothing of it is written.
        GuardedCall([&] {
            const TTaskInput in = Input();
            // For a new task FId is 0 and becomes the id from the database, which acNewExecute
            // then reads. If Save throws, the assignment doesn't happen: FId stays 0 and the next
            // OK tries to create the task again.
            FId = TTaskRoutines::Save(DB(), FId, in);
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ schedule row

TfrmWinSrvQueueSchedule::TfrmWinSrvQueueSchedule(QWidget *Parent, const TTaskSchedule &Row, const QList<TTaskRef> &Periods,
                                                 const QList<TDayGroup> &DayGroups, bool IsNew)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmWinSrvQueueSchedule"));
    setWindowTitle(QStringLiteral("Расписание для очереди Windows-службы (%1)")
                       .arg(IsNew ? QStringLiteral("создать") : QStringLiteral("редактировать")));
    setMinimumWidth(293);
    auto *form = new QFormLayout(this);
    // A row without a valid start is offered the present moment, as the field can't be empty.
    edStart = new QDateTimeEdit(Row.StartDt.isValid() ? Row.StartDt : QDateTime::currentDateTime(), this);
    edStart->setObjectName(QStringLiteral("edStart"));
    edStart->setDisplayFormat(kDtShown);
    edStart->setCalendarPopup(true);
    edStop = new QDateEdit(this);
    edStop->setObjectName(QStringLiteral("edStop"));
    edStop->setDisplayFormat(kDayShown);
    edStop->setCalendarPopup(true);
    // The lowest date stands for "no stop".
    edStop->setMinimumDate(QDate(1990, 1, 1));
    // Qt shows this text in place of the minimum date. It is a space because an empty text would
    // switch the feature off and the field would show 01.01.1990.
    edStop->setSpecialValueText(QStringLiteral(" "));
    edStop->setDate(Row.StopDt.isValid() ? Row.StopDt.date() : edStop->minimumDate());
    cmbPeriod = new QComboBox(this);
    cmbPeriod->setObjectName(QStringLiteral("cmbPeriod"));
    cmbPeriod->addItem(QString(), QString());
    for (const TTaskRef &p : Periods)
        cmbPeriod->addItem(p.Name, p.Code);
    // findData gives -1 for a code that isn't in the list; qMax turns that into item 0, the blank
    // entry added above, which means no period.
    cmbPeriod->setCurrentIndex(qMax(0, cmbPeriod->findData(Row.Period)));
    cmbDayGroup = new QComboBox(this);
    cmbDayGroup->setObjectName(QStringLiteral("cmbDayGroup"));
    // Stored as qint64 like the ids below, so that a row with group 0 finds this entry by value
    // and Row() reads it back as 0.
    cmbDayGroup->addItem(QString(), qint64(0));
    for (const TDayGroup &g : DayGroups)
        cmbDayGroup->addItem(g.Name, g.Id);
    cmbDayGroup->setCurrentIndex(qMax(0, cmbDayGroup->findData(Row.DayGroupId)));
    form->addRow(QStringLiteral("Дата начала:"), edStart);
    form->addRow(QStringLiteral("Дата окончания:"), edStop);
    form->addRow(QStringLiteral("Период:"), cmbPeriod);
    form->addRow(QStringLiteral("Группа дней:"), cmbDayGroup);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Builds the row from the fields alone; nothing of the row passed to the constructor is carried
// over except what the fields show.
TTaskSchedule TfrmWinSrvQueueSchedule::Row() const
{
    TTaskSchedule s;
    s.StartDt = edStart->dateTime();
    s.StartDt.setTime(QTime(s.StartDt.time().hour(), s.StartDt.time().minute(), s.StartDt.time().second()));
    // The lowest date leaves StopDt invalid, which means no end. Any other date becomes midnight
    // at the start of that day: 31.12.2030 gives 31.12.2030 00:00:00.
    if (edStop->date() != edStop->minimumDate())
        s.StopDt = QDateTime(edStop->date(), QTime(0, 0));
    s.Period = cmbPeriod->currentData().toString();
    s.DayGroupId = cmbDayGroup->currentData().toLongLong();
    return s;
}

void TfrmWinSrvQueueSchedule::done(int R)
{
    if (R == QDialog::Accepted) {
        const TTaskSchedule s = Row();
        // Dates are compared without their times: StopDt is at midnight, so with times a stop on
        // the start's own day would be refused for a start at 06:00.
        if (s.StopDt.isValid() && s.StopDt.date() < s.StartDt.date()) {
            // Thrown just to be caught by GuardedCall, so the message is handled like any other
            // error; the return then keeps the dialog open with its input.
            GuardedCall([] { throw EbvxException(QStringLiteral("Дата окончания раньше даты начала")); });
            return;
        }
    }
    QDialog::done(R);
}

// ================================================================ window and registration

void ShowWinSrvQueue()
{
    // A reference to the shared pointer, so the assignment below is remembered for the next call.
    // While the window lives, another call builds nothing and just brings it to the front.
    QPointer<QWidget> &w = TasksWindow();
    if (!w) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Очередь службы Windows"));
        window->resize(1100, 500);
        auto *frame = new TframeWinSrvQueue(window);
        // The frame is placed in the window before Init and Open, and the window is shown at the
        // very end, after these have run.
        TswDataFrame::PlaceOn(frame, window);
        frame->Init();
        frame->Open();
        w = window;
    }
    w->show();
    w->raise();
    w->activateWindow();
}

void RegisterTaskClasses()
{
    // Ties the class name to its meta-object and a factory, so the frame can be created by name.
    // The factory hands the new frame over as a unique_ptr even though Parent is passed to it as
    // owner.
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeWinSrvQueue"), &TframeWinSrvQueue::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeWinSrvQueue>(Parent);
                                     });
}
